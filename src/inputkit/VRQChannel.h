// VRQChannel: one selectable input of one capture device (a port of a card,
// or a channel of the simulated device), as discovery lists it and a device
// binds to it.
#pragma once

#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ZUV_EXPORT VRQChannel {
  public:
    using Ptr = std::shared_ptr<VRQChannel>;

    // serialNumber: none for the channels of boards without one (Deltacast).
    static Ptr create(std::string name, std::optional<std::string> serialNumber, int32_t iterator, int32_t type,
                      int32_t boardIterator = 0);

    const std::string &name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::optional<std::string> &serialNumber() const { return serialNumber_; }
    void setSerialNumber(std::optional<std::string> serialNumber) { serialNumber_ = std::move(serialNumber); }
    // Index of the input within its device or family.
    int32_t iterator() const { return iterator_; }
    void setIterator(int32_t iterator) { iterator_ = iterator; }
    // The device type code (VRQDeviceType).
    int32_t type() const { return type_; }
    void setType(int32_t type) { type_ = type; }
    int32_t boardIterator() const { return boardIterator_; }
    void setBoardIterator(int32_t boardIterator) { boardIterator_ = boardIterator; }

    // Equal serial numbers, names and iterators; a channel without a serial
    // number equals no channel, itself included.
    bool isEqualToChannel(const VRQChannel &other) const;
    // "Name: <name> Iterator: <i> Type: <t> Serial#: <serial or (null)>"
    std::string description() const;
    // <VideoInputChannel> with the children name, iterator, type,
    // boardIterator and serialNumber (empty without a serial number).
    zuv::XMLNodePtr encodeToXML() const;

  private:
    VRQChannel() = default;

    std::string name_;
    std::optional<std::string> serialNumber_;
    int32_t iterator_ = 0;
    int32_t type_ = 0;
    int32_t boardIterator_ = 0;
};
