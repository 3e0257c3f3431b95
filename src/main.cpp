// Process entry. The program takes no options and reads no environment of its own.
#include "app/setup.h"

int main() { return oxle::run(); }
