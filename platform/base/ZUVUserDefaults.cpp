/*
 * Answers settings lookups from layered dictionaries held in memory and writes one of them,
 * stored_, back to disk. The typed readers go through object, which copies the value from the
 * first layer holding the key, and then convert it; a value that does not convert gives the
 * fallback, and lower layers are not tried. set and remove change stored_ alone and mark it dirty,
 * and synchronize writes only when that mark is set. mutex_ guards the layers; load takes no lock
 * because it runs in the constructor.
 */
#include "platform/base/ZUVUserDefaults.h"

#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVPropertyList.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <sys/stat.h>

namespace zuv {
namespace {

std::vector<std::string> processArguments() {
    const std::string all = readFileBytes("/proc/self/cmdline").value_or(std::string());
    std::vector<std::string> arguments;
    // Each argument ends in a NUL. An empty argument shows as two NULs in a row and is kept as an
    // empty string, so that keys and values stay paired.
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\0', at);
        if (end == std::string::npos) end = all.size();
        arguments.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    if (!arguments.empty()) arguments.erase(arguments.begin()); // the program itself
    return arguments;
}

std::string programName() {
    std::string path = executablePath();
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? "unknown" : name;
}

template <typename Number> std::optional<Number> parsedNumber(const std::string &text) {
    Number number{};
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, number);
    // The whole text must be the number: for "7.5" read as int64_t, from_chars stops at the point,
    // ptr is not at the end and the result is empty. Leading spaces and a plus sign are refused
    // too.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return number;
}

// The dictionary stored in a preferences file into values; false (with a
// message) when the file exists but holds no readable dictionary.
bool readStoredValues(const std::string &path, Value::Dictionary &values) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return true; // nothing stored yet
    std::string error;
    auto value = readPropertyListFile(path, &error);
    if (value && value->isDictionary()) {
        values = std::move(*value->dictionary());
        return true;
    }
    std::fprintf(stderr, "UserDefaults: cannot read %s (%s); it is kept as it is\n", path.c_str(),
                 value ? "not a dictionary" : error.c_str());
    return false;
}

} // namespace

UserDefaults &UserDefaults::standard() {
    // Initialised once even when threads race for it, and never deleted, so it stays usable while
    // static objects are destroyed at exit.
    static UserDefaults *defaults = [] {
        std::string domain = programName();
        return new UserDefaults(domain, preferencesFolder() + "/" + domain + ".plist", processArguments());
    }();
    return *defaults;
}

UserDefaults::UserDefaults(std::string domain, std::string filePath, std::vector<std::string> arguments)
    : domain_(std::move(domain)), filePath_(std::move(filePath)) {
    setArguments(arguments);
    load();
}

std::string UserDefaults::preferencesFolder() { return folders::mapLibraryPath("~/Library/Preferences"); }

void UserDefaults::load() { unreadableFile_ = !readStoredValues(filePath_, stored_); }

bool UserDefaults::addSuiteNamed(std::string_view suite) {
    if (suite.empty() || suite.front() == '.' || suite.find('/') != std::string_view::npos || suite == domain_)
        return false;
    Suite added{std::string(suite), {}};
    // Read before the lock is taken, so lookups on other threads do not wait for the disk. The
    // result is ignored: a suite with an unreadable file is added empty.
    readStoredValues(preferencesFolder() + "/" + added.name + ".plist", added.values);
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Suite &present : suites_)
        if (present.name == suite) return true;
    suites_.push_back(std::move(added));
    return true;
}

void UserDefaults::removeSuiteNamed(std::string_view suite) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(suites_, [&](const Suite &present) { return present.name == suite; });
}

std::vector<std::string> UserDefaults::suiteNames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> names;
    for (const Suite &suite : suites_) names.push_back(suite.name);
    return names;
}

void UserDefaults::registerDefaults(const Value::Dictionary &defaults) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto &[key, value] : defaults) registered_[key] = value;
}

void UserDefaults::setArguments(const std::vector<std::string> &arguments) {
    Value::Dictionary pairs;
    for (size_t i = 0; i + 1 < arguments.size();) {
        const std::string &argument = arguments[i];
        // The next argument is the value whatever it looks like, so "-x -5" gives x the value
        // "-5", and "-a -b c" gives a the value "-b" and passes over c. A lone "-" is no key.
        if (argument.size() > 1 && argument[0] == '-') {
            pairs[argument.substr(1)] = arguments[i + 1];
            i += 2;
        } else {
            ++i;
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    arguments_ = std::move(pairs);
}

std::optional<Value> UserDefaults::object(std::string_view key) const {
    auto in = [key](const Value::Dictionary &place) -> const Value * {
        auto found = place.find(key);
        return found == place.end() ? nullptr : &found->second;
    };
    std::lock_guard<std::mutex> lock(mutex_);
    const Value *value = in(arguments_);
    if (!value) value = in(stored_);
    for (auto suite = suites_.begin(); !value && suite != suites_.end(); ++suite) value = in(suite->values);
    if (!value) value = in(registered_);
    if (!value) return std::nullopt;
    // Copied while the lock is held, because value points into a dictionary that another thread
    // may change once it is released.
    return *value;
}

Value::Dictionary UserDefaults::storedValues() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stored_;
}

int64_t UserDefaults::integer(std::string_view key, int64_t fallback) const {
    auto value = object(key);
    if (!value) return fallback;
    if (value->isBool()) return value->toBool() ? 1 : 0;
    if (value->isNumber()) return value->toInteger(fallback);
    if (const std::string *text = value->string()) {
        // Integers are tried first, since a double cannot hold every int64_t beyond 2^53 exactly.
        // "7.5" fails here, is read as a real and is cut to 7.
        if (auto number = parsedNumber<int64_t>(*text)) return *number;
        if (auto real = parsedNumber<double>(*text)) return int64_t(*real);
    }
    return fallback;
}

double UserDefaults::real(std::string_view key, double fallback) const {
    auto value = object(key);
    if (!value) return fallback;
    // Value::toReal gives its fallback for a Bool, so truths become 1 or 0 here.
    if (value->isBool()) return value->toBool() ? 1 : 0;
    if (value->isNumber()) return value->toReal(fallback);
    if (const std::string *text = value->string())
        if (auto number = parsedNumber<double>(*text)) return *number;
    return fallback;
}

bool UserDefaults::boolean(std::string_view key, bool fallback) const {
    auto value = object(key);
    if (!value) return fallback;
    if (value->isBool()) return value->toBool();
    if (value->isNumber()) return value->toReal() != 0;
    if (const std::string *text = value->string()) {
        for (const char *yes : {"YES", "true", "1"})
            if (strcasecmp(text->c_str(), yes) == 0) return true;
        for (const char *no : {"NO", "false", "0"})
            if (strcasecmp(text->c_str(), no) == 0) return false;
        // Other numbers are true unless zero: "2" is true, "0.0" is false. "on" is no number and
        // gives the fallback.
        if (auto number = parsedNumber<double>(*text)) return *number != 0;
    }
    return fallback;
}

std::string UserDefaults::string(std::string_view key, std::string_view fallback) const {
    auto value = object(key);
    if (value && value->isString()) return value->toString();
    return std::string(fallback);
}

void UserDefaults::set(std::string_view key, Value value) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An argument with the same key still comes first in object, so the next lookup may not return
    // this value.
    stored_[std::string(key)] = std::move(value);
    dirty_ = true;
}

void UserDefaults::remove(std::string_view key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = stored_.find(key);
    if (found == stored_.end()) return;
    stored_.erase(found);
    dirty_ = true;
}

bool UserDefaults::synchronize(std::string *error) {
    // Held through the whole write, so a set on another thread waits and marks the preferences
    // dirty again afterwards. A failure returns with dirty_ still true, and the next call tries
    // again.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!dirty_) return true;
    size_t slash = filePath_.rfind('/');
    if (slash != std::string::npos && !folders::makeFolders(filePath_.substr(0, slash))) {
        if (error) *error = "cannot create the folder of " + filePath_;
        return false;
    }
    if (unreadableFile_) {
        const std::string aside = filePath_ + ".unreadable";
        // The move must succeed before the write, or the old file would be replaced. ENOENT is
        // accepted: there is no file left to keep.
        if (::rename(filePath_.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
            if (error) *error = "cannot move the unreadable " + filePath_ + " aside";
            return false;
        }
        // Cleared so that a later synchronize does not move the newly written file aside.
        unreadableFile_ = false;
    }
    // Preferences may hold password digests: the file is its owner's only, as on the systems the suite came from.
    const std::optional<std::string> text = writeXMLPropertyList(Value(stored_), error);
    if (!text || !replacePrivateFileContents(filePath_, *text, error)) return false;
    dirty_ = false;
    return true;
}

} // namespace zuv
