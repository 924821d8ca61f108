/*
 * Creates users from a name, from XML or as a copy, and writes them back to XML. The uid is set at
 * creation and has no setter, so it is read without the lock, while name and password share a
 * mutex and the rights are atomic. The password text passes through unchanged, so hashing it lies
 * with the caller.
 */
#include "server/ZUVAutomatorUser.h"

#include "server/ZUVAutomatorValues.h"
#include "model/ZUVProjectNode.h"

ZUVAutomatorUser::Ptr ZUVAutomatorUser::initWithName(const std::string &name) {
    auto user = std::make_shared<ZUVAutomatorUser>();
    user->uid_ = ZUVProjectNode::generateUUID();
    user->name_ = name;
    return user;
}

ZUVAutomatorUser::Ptr ZUVAutomatorUser::initWithXML(const zuv::XMLNode &element) {
    auto user = std::make_shared<ZUVAutomatorUser>();
    user->name_ = element.textFromSingleChildElementWithName("name", "");
    user->password_ = element.textFromSingleChildElementWithName("password");
    user->rights_ = int32_t(zuvautomator::integerSetting(element, "rights", 0));
    // value_or evaluates its argument first, so a new uid is generated even when the element has
    // one, and is then dropped.
    user->uid_ = element.textFromSingleChildElementWithName("uid").value_or(ZUVProjectNode::generateUUID());
    return user;
}

zuv::XMLNodePtr ZUVAutomatorUser::encodeToXML() const {
    auto element = zuv::XMLNode::element("user");
    element->addChild(zuv::XMLNode::element("uid", uid_));
    std::lock_guard lock(mutex_);
    element->addChild(zuv::XMLNode::element("name", name_));
    element->addChild(zuv::XMLNode::element("rights", std::to_string(rights_.load())));
    if (password_) element->addChild(zuv::XMLNode::element("password", *password_));
    return element;
}

ZUVAutomatorUser::Ptr ZUVAutomatorUser::copy() const {
    auto user = std::make_shared<ZUVAutomatorUser>();
    user->uid_ = uid_;
    // Only the source needs locking, as no other thread can see the new user yet. Its connected
    // value is left at 0.
    std::lock_guard lock(mutex_);
    user->name_ = name_;
    user->password_ = password_;
    user->rights_ = rights_.load();
    return user;
}

std::string ZUVAutomatorUser::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

void ZUVAutomatorUser::setName(const std::string &name) {
    std::lock_guard lock(mutex_);
    name_ = name;
}

std::optional<std::string> ZUVAutomatorUser::password() const {
    std::lock_guard lock(mutex_);
    return password_;
}

void ZUVAutomatorUser::setPassword(const std::optional<std::string> &password) {
    std::lock_guard lock(mutex_);
    password_ = password;
}
