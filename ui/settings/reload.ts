// Loading the interface afresh; an object, so that tests can see the call without a navigation.
export const interfaceReload = {
  toOnboarding(): void {
    window.location.assign('/onboarding');
  },
};
