/*
 * Finds the user's 32-byte data key, or makes one on first use, from two stores behind one
 * interface: the Secret Service keyring and a private file. `user_data_key` starts libsodium,
 * takes `g_mutex` and lets `with_stores` choose the stores, then `load_or_create_key` decides
 * which key wins. An empty optional from `load` means no key was found, while an error means the
 * store could not answer, and the decision rests on that difference. A key from the real stores is
 * cached for later calls; one from substituted stores is not.
 */
#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/key_store.h"
#include "platform/nofollow.h"
#include "platform/system_error.h"
#include "platform/system_paths.h"

namespace oxle::platform {
namespace {

// The schema name takes part in the search along with the "purpose" attribute. Changing either it
// or `kPurpose` would leave keys already in a keyring unfound. The null name closes the attribute
// list.
const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "app.velmoran.oxle.DataProtectionKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}
constexpr const char* kPurpose = "data-protection";

// Takes ownership of `error` and copies its message before freeing it. A null `error` is allowed
// and gives `fallback`.
std::string take_error(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

// Cancels the keyring calls of one operation when they outlast the timeout, so a keyring that
// hangs (or waits on a prompt) cannot hold the command.
class Deadline {
 public:
  // The thread starts in the constructor body, after all members it uses are initialised.
  explicit Deadline(std::chrono::milliseconds timeout) : cancellable_(g_cancellable_new()) {
    thread_ = std::thread([this, timeout] {
      std::unique_lock lock(mutex_);
      // The predicate covers a `done_` set before the wait begins as well as spurious wake-ups.
      // `wait_for` gives false only when the time ran out with the work unfinished, and just then
      // the calls are cancelled.
      if (!cv_.wait_for(lock, timeout, [this] { return done_; }))
        g_cancellable_cancel(cancellable_);
    });
  }
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_one();
    // The join comes before the unref, so the thread cannot cancel an object that is already gone.
    // Thanks to the notify, a fast operation does not wait out the timeout here.
    thread_.join();
    g_object_unref(cancellable_);
  }
  GCancellable* get() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

// Holds one GObject reference and drops it at the end of the scope, so that early error returns
// need no clean-up. `p` is open so that it can be filled as an output argument.
template <typename T>
struct GObjectPtr {
  T* p = nullptr;
  ~GObjectPtr() {
    if (p) g_object_unref(p);
  }
};

class SecretServiceKeyStore : public KeyStore {
 public:
  explicit SecretServiceKeyStore(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  std::expected<std::optional<DataKey>, std::string> load() override {
    Deadline deadline(timeout_);
    GObjectPtr<SecretCollection> collection;
    if (auto r = unlocked_collection(deadline.get(), collection.p); !r)
      return std::unexpected(r.error());
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    // The table is made without free functions, so it only borrows these constant strings; the
    // casts merely satisfy GLib's signature.
    g_hash_table_insert(attributes, const_cast<char*>("purpose"), const_cast<char*>(kPurpose));
    GError* error = nullptr;
    GList* items = secret_collection_search_sync(
        collection.p, key_schema(), attributes, SECRET_SEARCH_LOAD_SECRETS, deadline.get(), &error);
    g_hash_table_unref(attributes);
    // The error is tested, not the list, because an empty GList is itself a null pointer and
    // simply means that nothing matched.
    if (error) return std::unexpected(take_error(error, "keyring search failed"));
    std::optional<DataKey> key;
    for (GList* l = items; l && !key; l = l->next) {
      SecretValue* value = secret_item_get_secret(SECRET_ITEM(l->data));
      if (!value) continue;
      gsize length = 0;
      const gchar* bytes = secret_value_get(value, &length);
      // A secret of another length is passed over and counts as no key, so the copy always fills
      // the whole array.
      if (length == sizeof(DataKey)) {
        key.emplace();
        std::memcpy(key->data(), bytes, length);
      }
      secret_value_unref(value);
    }
    g_list_free_full(items, g_object_unref);
    return key;
  }

  std::expected<DataKey, std::string> store(const DataKey& key) override {
    // Looks first because SECRET_ITEM_CREATE_REPLACE below overwrites an item with the same
    // attributes. This load has a deadline of its own, so one `store` can wait for about two
    // timeouts. If it fails, the steps below go on to try the keyring themselves.
    if (auto existing = load(); existing && *existing) return **existing;
    Deadline deadline(timeout_);
    GObjectPtr<SecretCollection> collection;
    if (auto r = unlocked_collection(deadline.get(), collection.p); !r)
      return std::unexpected(r.error());
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("purpose"), const_cast<char*>(kPurpose));
    SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(key.data()), key.size(),
                                          "application/octet-stream");
    GError* error = nullptr;
    SecretItem* item =
        secret_item_create_sync(collection.p, key_schema(), attributes, "Oxle data protection key",
                                value, SECRET_ITEM_CREATE_REPLACE, deadline.get(), &error);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    if (!item) return std::unexpected(take_error(error, "keyring item not created"));
    g_object_unref(item);
    return key;
  }

 private:
  // Sets `out` only on success, and the caller then owns the reference. A locked collection is an
  // error, not an empty result, so `load_or_create_key` turns to the file and does not try to
  // create a keyring item.
  std::expected<void, std::string> unlocked_collection(GCancellable* cancellable,
                                                       SecretCollection*& out) {
    GError* error = nullptr;
    SecretService* service =
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &error);
    if (!service) return std::unexpected(take_error(error, "no Secret Service"));
    GObjectPtr<SecretService> held{service};
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error);
    // The lookup can also give null without an error, when no collection has the default alias;
    // `take_error` then uses the fallback text.
    if (!collection) return std::unexpected(take_error(error, "no default keyring collection"));
    if (secret_collection_get_locked(collection)) {
      g_object_unref(collection);
      return std::unexpected(std::string("the default keyring collection is locked"));
    }
    out = collection;
    return {};
  }

  std::chrono::milliseconds timeout_;
};

// Reads at most 64 bytes, or gives the errno value. The buffer is larger than a key on purpose, so
// that a file that is too long shows: one of 33 bytes gives 33 and one of 100 gives 64, and
// `read_key` rejects both. A symbolic link is refused by O_NOFOLLOW.
std::expected<std::string, int> read_small(int dir_fd, const char* name) {
  UniqueFd fd(::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::unexpected(errno);
  std::string bytes(64, '\0');
  std::size_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd.get(), bytes.data() + total, bytes.size() - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
    if (total == bytes.size()) break;
  }
  bytes.resize(total);
  return bytes;
}

class KeyFileStore : public KeyStore {
 public:
  explicit KeyFileStore(std::filesystem::path file) : file_(std::move(file)) {}

  std::expected<std::optional<DataKey>, std::string> load() override {
    UniqueFd dir(::open(file_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
      // A missing folder is the normal state before the first `store`, so it means no key yet.
      // Other failures stay errors, which keeps a new key from being made while an old one may
      // exist.
      if (errno == ENOENT) return std::optional<DataKey>();
      return std::unexpected(last_system_error_text());
    }
    return read_key(dir.get());
  }

  std::expected<DataKey, std::string> store(const DataKey& key) override {
    const auto folder = file_.parent_path();
    std::error_code ec;
    // Only the parents are made here, with default permissions. The key's own folder is made by
    // `mkdir` below so that it is private from the start.
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (ec) return std::unexpected(system_error_text(ec.value()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected(last_system_error_text());
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) return std::unexpected(last_system_error_text());
    // Tightens a folder that existed before with a wider mode. From here on files are reached
    // through `dir`, so the work stays in this folder even if its path is renamed meanwhile.
    if (::fchmod(dir.get(), 0700) != 0) return std::unexpected(last_system_error_text());

    // Written whole under a private name, then linked to the real name: link(2) never replaces,
    // so when two processes race, both end up with the one key that got there first.
    const std::string name = file_.filename().string();
    // The process id keeps two processes from writing the same staging file, and O_TRUNC clears
    // one left behind by an earlier process with the same id.
    const std::string staging = name + ".new-" + std::to_string(::getpid());
    UniqueFd fd(::openat(dir.get(), staging.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return std::unexpected(last_system_error_text());
    // The data is flushed before the link below, so the real name does not appear ahead of its
    // contents. A short write counts as a failure.
    const bool written =
        ::write(fd.get(), key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
        ::fsync(fd.get()) == 0;
    // Saved at once, since the calls that follow may change errno; `link_error` below is kept for
    // the same reason.
    const int write_error = errno;
    fd = UniqueFd();
    if (!written) {
      ::unlinkat(dir.get(), staging.c_str(), 0);
      return std::unexpected(system_error_text(write_error));
    }
    const int linked = ::linkat(dir.get(), staging.c_str(), dir.get(), name.c_str(), 0);
    const int link_error = errno;
    ::unlinkat(dir.get(), staging.c_str(), 0);
    // EEXIST means a key is already in place, which is a good outcome: the read below returns that
    // key, not the argument.
    if (linked != 0 && link_error != EEXIST) return std::unexpected(system_error_text(link_error));
    ::fsync(dir.get());
    auto stored = read_key(dir.get());
    if (!stored) return std::unexpected(stored.error());
    if (!*stored) return std::unexpected(system_error_text(ENOENT));
    return **stored;
  }

 private:
  std::expected<std::optional<DataKey>, std::string> read_key(int dir_fd) {
    auto bytes = read_small(dir_fd, file_.filename().c_str());
    if (!bytes) {
      if (bytes.error() == ENOENT) return std::optional<DataKey>();
      return std::unexpected(system_error_text(bytes.error()));
    }
    // A wrong size is an error and not "no key", so `load_or_create_key` stops here and does not
    // go on to make a new key.
    if (bytes->size() != sizeof(DataKey))
      return std::unexpected(std::string("The data-protection key file is damaged"));
    DataKey key;
    std::memcpy(key.data(), bytes->data(), key.size());
    // Wipes the temporary copy. A plain memset just before the buffer is freed could be optimised
    // away.
    sodium_memzero(bytes->data(), bytes->size());
    return key;
  }

  std::filesystem::path file_;
};

std::mutex g_mutex;  // guards the two below and the first creation of the key
KeyStore* g_keyring_override = nullptr;
KeyStore* g_file_override = nullptr;
// Also guarded by `g_mutex`. Filled after a success with the real stores and emptied by
// `set_data_key_stores`.
std::optional<DataKey> g_cached;

// Applies to each keyring operation, not to the whole lookup. A first run may do a load, then the
// load and the create inside `store`, so a slow keyring can take up to about 9 seconds.
constexpr std::chrono::milliseconds kKeyringTimeout{3000};

// libsodium must have been started before this; `user_data_key` does so, and other callers of
// `load_or_create_key` have to do it themselves.
DataKey random_key() {
  DataKey key;
  randombytes_buf(key.data(), key.size());
  return key;
}

}  // namespace

std::unique_ptr<KeyStore> secret_service_key_store(std::chrono::milliseconds timeout) {
  return std::make_unique<SecretServiceKeyStore>(timeout);
}

std::unique_ptr<KeyStore> key_file_store(std::filesystem::path file) {
  return std::make_unique<KeyFileStore>(std::move(file));
}

std::expected<std::filesystem::path, std::string> default_key_file() {
  auto base = system_paths().data_home();
  if (!base) return std::unexpected(base.error());
  return *base / "app.velmoran.oxle" / "data-protection.key";
}

// The pointers are borrowed, so the stores must live until they are replaced here. Dropping the
// cached key makes the next `user_data_key` ask the stores again.
void set_data_key_stores(KeyStore* keyring, KeyStore* file) {
  std::lock_guard lock(g_mutex);
  g_keyring_override = keyring;
  g_file_override = file;
  g_cached.reset();
}

std::expected<DataKey, std::string> load_or_create_key(KeyStore& keyring, KeyStore& file) {
  auto from_keyring = keyring.load();
  if (from_keyring && *from_keyring) return **from_keyring;
  auto from_file = file.load();
  // An unreadable key file ends the search even if the keyring answered, because a fresh key could
  // not open what the old one protected.
  if (!from_file) return std::unexpected(from_file.error());
  if (*from_file) return **from_file;
  const DataKey fresh = random_key();
  // True here means that the keyring answered and was empty. If it failed to load, or fails to
  // store now, the key file takes the key. The stored key is returned, not `fresh`, since another
  // process may have been first.
  if (from_keyring) {
    if (auto stored = keyring.store(fresh)) return *stored;
  }
  return file.store(fresh);
}

// A store that fails or is empty is skipped. With primary A, a keyring holding A and a file
// holding B give just B; if both hold B, it is listed once.
std::vector<DataKey> other_keys(KeyStore& keyring, KeyStore& file, const DataKey& primary) {
  std::vector<DataKey> keys;
  for (KeyStore* store : {&keyring, &file}) {
    auto key = store->load();
    if (key && *key && **key != primary && std::find(keys.begin(), keys.end(), **key) == keys.end())
      keys.push_back(**key);
  }
  return keys;
}

namespace {

// Runs `use` with the stores in place: the test's, or the session keyring and the key file.
template <typename Use>
auto with_stores(Use use)
    -> decltype(use(std::declval<KeyStore&>(), std::declval<KeyStore&>(), false)) {
  // Callers must hold `g_mutex`, as the overrides are read here. Both must be set to count, and
  // the `true` tells `use` not to cache. The real stores below live only for this call, so `use`
  // must not keep references to them.
  if (g_keyring_override && g_file_override)
    return use(*g_keyring_override, *g_file_override, true);
  auto file_path = default_key_file();
  if (!file_path) return std::unexpected(file_path.error());
  auto keyring = secret_service_key_store(kKeyringTimeout);
  auto file = key_file_store(*file_path);
  return use(*keyring, *file, false);
}

}  // namespace

std::expected<DataKey, std::string> user_data_key() {
  // Returns 1 when libsodium is already running, so only a negative value is a failure and
  // repeated calls are fine.
  if (sodium_init() < 0) return std::unexpected(std::string("libsodium failed to start"));
  // Held through the whole lookup, so threads asking at the same time wait for one key instead of
  // each making their own. A failure is not cached, and the next call tries again.
  std::lock_guard lock(g_mutex);
  if (g_cached) return *g_cached;
  return with_stores([](KeyStore& keyring, KeyStore& file,
                        bool overridden) -> std::expected<DataKey, std::string> {
    auto key = load_or_create_key(keyring, file);
    if (key && !overridden) g_cached = *key;
    return key;
  });
}

// Asks the stores on every call, so it may wait for the keyring while holding the lock. Failing to
// find the stores gives an empty list, the same as having no other keys.
std::vector<DataKey> user_other_keys(const DataKey& primary) {
  std::lock_guard lock(g_mutex);
  auto keys = with_stores([&](KeyStore& keyring, KeyStore& file,
                              bool) -> std::expected<std::vector<DataKey>, std::string> {
    return other_keys(keyring, file, primary);
  });
  return keys ? *keys : std::vector<DataKey>();
}

}  // namespace oxle::platform
