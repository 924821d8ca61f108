// User defaults: a program's settings, looked up in three places in turn:
//   1. the command line's "-key value" pairs (strings),
//   2. the program's stored preferences, an XML property list
//      "<user root>/Preferences/<domain>.plist",
//   3. the suites added to it, each the stored preferences of another domain
//      ("<user root>/Preferences/<suite>.plist"), in the order they were added,
//   4. the defaults the program registered at start.
// Changes go to the stored preferences and reach the file with synchronize.
// A stored file that cannot be read is kept: it is moved aside to
// "<file>.unreadable" before the first write, never overwritten.
// All member functions may be called from any thread.
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

class ZUV_EXPORT UserDefaults {
  public:
    // The running program's defaults: the domain is the program's file name,
    // the arguments those of the process.
    static UserDefaults &standard();

    // Defaults of a domain stored in filePath (read now, when it exists).
    UserDefaults(std::string domain, std::string filePath, std::vector<std::string> arguments = {});

    // "<user root>/Preferences"
    static std::string preferencesFolder();

    const std::string &domain() const { return domain_; }
    const std::string &filePath() const { return filePath_; }

    // Adds the entries to the registered defaults (a later registration of a key wins).
    void registerDefaults(const Value::Dictionary &defaults);
    // Adds a suite (its file is read now; a missing file is an empty suite).
    // false, and nothing added, for an empty name, a name holding "/" or
    // beginning with "." (it names a file of the preferences folder), and the
    // domain itself; a suite added twice is searched once.
    bool addSuiteNamed(std::string_view suite);
    void removeSuiteNamed(std::string_view suite);
    std::vector<std::string> suiteNames() const;
    // Takes the "-key value" pairs of a command line (program name excluded);
    // other arguments are passed over.
    void setArguments(const std::vector<std::string> &arguments);

    // The value for a key, from the first place that has it.
    std::optional<Value> object(std::string_view key) const;
    // The stored preferences alone (no arguments, no registered defaults).
    Value::Dictionary storedValues() const;
    // Typed readers: numbers convert, and so do strings holding a number
    // ("7") or a truth ("YES", "true", "1"); otherwise the fallback.
    int64_t integer(std::string_view key, int64_t fallback = 0) const;
    double real(std::string_view key, double fallback = 0) const;
    bool boolean(std::string_view key, bool fallback = false) const;
    std::string string(std::string_view key, std::string_view fallback = "") const;

    // Changes the stored preferences (in memory until synchronize).
    void set(std::string_view key, Value value);
    void remove(std::string_view key);
    // Writes the stored preferences when they changed; false with a message otherwise.
    bool synchronize(std::string *error = nullptr);

  private:
    struct Suite {
        std::string name;
        Value::Dictionary values;
    };

    void load();

    const std::string domain_;
    const std::string filePath_;
    mutable std::mutex mutex_;
    Value::Dictionary arguments_;
    Value::Dictionary stored_;
    std::vector<Suite> suites_;
    Value::Dictionary registered_;
    bool dirty_ = false;
    bool unreadableFile_ = false;
};

} // namespace zuv
