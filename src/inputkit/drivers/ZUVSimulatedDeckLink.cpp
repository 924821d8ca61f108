#include "ZUVSimulatedDeckLink.h"

namespace zuv::decklink {

namespace {

class SimulatedVideoFrame final : public VideoInputFrame {
  public:
    explicit SimulatedVideoFrame(const SimulatedFrame &f) : f_(f) {}
    long GetWidth() const override { return f_.width; }
    long GetHeight() const override { return f_.height; }
    long GetRowBytes() const override { return f_.rowBytes; }
    uint32_t GetPixelFormat() const override { return f_.pixelFormat; }
    uint32_t GetFlags() const override { return f_.flags; }
    Result GetBytes(const void **buffer) const override
    {
        // The picture must hold rowBytes × height bytes.
        if (f_.video.size() < size_t(f_.rowBytes) * size_t(f_.height))
            return kFail;
        *buffer = f_.video.data();
        return kOK;
    }
    Result GetRP188Timecode(TimecodeFields &timecode) const override
    {
        if (!f_.timecode)
            return kFalse;
        timecode = *f_.timecode;
        return kOK;
    }
    Result GetHardwareReferenceTimestamp(int64_t timeScale, int64_t &time, int64_t &duration) const override
    {
        if (!f_.hardwareTime || timeScale != 1000000000)
            return kFail;
        time = f_.hardwareTime->first;
        duration = f_.hardwareTime->second;
        return kOK;
    }
    std::shared_ptr<VideoFrameAncillary> GetAncillaryData() const override { return nullptr; }

  private:
    const SimulatedFrame &f_;
};

class SimulatedAudioPacket final : public AudioInputPacket {
  public:
    explicit SimulatedAudioPacket(const SimulatedAudio &a) : a_(a) {}
    long GetSampleFrameCount() const override { return a_.sampleFrameCount; }
    long GetByteCount() const override { return long(a_.bytes.size()); }
    Result GetBytes(const void **buffer) const override
    {
        *buffer = a_.bytes.data();
        return kOK;
    }

  private:
    const SimulatedAudio &a_;
};

class SimulatedIterator final : public Iterator {
  public:
    explicit SimulatedIterator(std::vector<std::shared_ptr<SimulatedDeckLinkDevice>> devices)
        : devices_(std::move(devices))
    {
    }
    std::shared_ptr<Device> Next() override
    {
        return next_ < devices_.size() ? devices_[next_++] : nullptr;
    }

  private:
    std::vector<std::shared_ptr<SimulatedDeckLinkDevice>> devices_;
    size_t next_ = 0;
};

} // namespace

Result SimulatedDeckLinkInput::DoesSupportVideoMode(uint32_t displayMode, uint32_t pixelFormat, int32_t &supported)
{
    supported = supportedModes.count({displayMode, pixelFormat}) ? 1 : 0;
    return kOK;
}

Result SimulatedDeckLinkInput::EnableVideoInput(uint32_t displayMode, uint32_t pixelFormat, uint32_t)
{
    return supportedModes.count({displayMode, pixelFormat}) ? kOK : kFail;
}

Result SimulatedDeckLinkInput::EnableAudioInput(uint32_t sampleRate, uint32_t sampleType, uint32_t channelCount)
{
    if (sampleRate != kAudioSampleRate48kHz)
        return kFail;
    enabledSampleType = sampleType;
    enabledChannels = channelCount;
    return kOK;
}

Result SimulatedDeckLinkInput::StartStreams()
{
    streaming = true;
    return kOK;
}

Result SimulatedDeckLinkInput::StopStreams()
{
    streaming = false;
    return kOK;
}

Result SimulatedDeckLinkInput::SetCallback(InputCallback *callback)
{
    std::lock_guard guard(lock_);
    if (callback)
        callback->AddRef();
    if (callback_)
        callback_->Release();
    callback_ = callback;
    return kOK;
}

SimulatedDeckLinkInput::~SimulatedDeckLinkInput()
{
    if (callback_)
        callback_->Release();
}

void SimulatedDeckLinkInput::deliver(const SimulatedFrame *video, const SimulatedAudio *audio)
{
    std::lock_guard guard(lock_);
    if (!callback_)
        return;
    std::optional<SimulatedVideoFrame> v;
    std::optional<SimulatedAudioPacket> a;
    if (video)
        v.emplace(*video);
    if (audio)
        a.emplace(*audio);
    callback_->VideoInputFrameArrived(v ? &*v : nullptr, a ? &*a : nullptr);
}

SimulatedDeckLinkDevice::SimulatedDeckLinkDevice(SimulatedDeckLinkDeviceSpec spec)
    : input(std::make_shared<SimulatedDeckLinkInput>()), spec_(std::move(spec))
{
}

Result SimulatedDeckLinkDevice::GetModelName(std::string &name) const
{
    name = spec_.modelName;
    return kOK;
}

Result SimulatedDeckLinkDevice::GetFlag(uint32_t attribute, bool &value) const
{
    if (attribute != kAttributeHasSerialPort)
        return kInvalidArgument;
    value = spec_.hasSerialPort;
    return kOK;
}

Result SimulatedDeckLinkDevice::GetInt(uint32_t attribute, int64_t &value) const
{
    if (attribute != kAttributeMaximumAudioChannels || !spec_.maximumAudioChannels)
        return kInvalidArgument;
    value = *spec_.maximumAudioChannels;
    return kOK;
}

Result SimulatedDeckLinkDevice::GetString(uint32_t attribute, std::string &value) const
{
    if (attribute == kAttributeSerialNumber && spec_.serialNumber) {
        value = *spec_.serialNumber;
        return kOK;
    }
    if (attribute == kAttributeSerialPortDeviceName && spec_.hasSerialPort) {
        value = spec_.serialPortName;
        return kOK;
    }
    return kInvalidArgument;
}

std::shared_ptr<Input> SimulatedDeckLinkDevice::QueryInput(Result &result)
{
    result = kOK;
    return input;
}

std::shared_ptr<DeckControl> SimulatedDeckLinkDevice::QueryDeckControl(Result &result)
{
    // The simulated RS-422 deck is not there yet.
    result = kNoInterface;
    return nullptr;
}

std::unique_ptr<Iterator> SimulatedDeckLinkDriver::CreateIterator()
{
    return std::make_unique<SimulatedIterator>(devices);
}

} // namespace zuv::decklink
