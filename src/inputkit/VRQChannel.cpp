/*
 * Builds a channel in one step, compares two of them and renders one as text or as an XML element;
 * nothing here locks, so a channel changed while other threads use it needs outside
 * synchronisation.
 */
#include "inputkit/VRQChannel.h"

VRQChannel::Ptr VRQChannel::create(std::string name, std::optional<std::string> serialNumber, int32_t iterator,
                                   int32_t type, int32_t boardIterator) {
    Ptr channel(new VRQChannel());
    channel->name_ = std::move(name);
    channel->serialNumber_ = std::move(serialNumber);
    channel->iterator_ = iterator;
    channel->type_ = type;
    channel->boardIterator_ = boardIterator;
    return channel;
}

bool VRQChannel::isEqualToChannel(const VRQChannel &other) const {
    // type_ and boardIterator_ take no part, so channels that differ only in those compare equal.
    return serialNumber_ && other.serialNumber_ && *serialNumber_ == *other.serialNumber_ && name_ == other.name_ &&
           iterator_ == other.iterator_;
}

std::string VRQChannel::description() const {
    return "Name: " + name_ + " Iterator: " + std::to_string(iterator_) + " Type: " + std::to_string(type_) +
           " Serial#: " + serialNumber_.value_or("(null)");
}

zuv::XMLNodePtr VRQChannel::encodeToXML() const {
    zuv::XMLNodePtr element = zuv::XMLNode::element("VideoInputChannel");
    element->addChild(zuv::XMLNode::element("name", name_));
    element->addChild(zuv::XMLNode::element("iterator", std::to_string(iterator_)));
    element->addChild(zuv::XMLNode::element("type", std::to_string(type_)));
    element->addChild(zuv::XMLNode::element("boardIterator", std::to_string(boardIterator_)));
    // An absent serial number and an empty one give the same element here, whereas description()
    // shows the absent one as "(null)".
    element->addChild(zuv::XMLNode::element("serialNumber", serialNumber_.value_or("")));
    return element;
}
