/*
 * Simulates AJA capture cards in memory and offers them through the driver interface. A
 * process-wide list of card objects holds the settings, and any number of driver objects may open
 * the same card and so share its routes, registers and AutoCirculate states. Capture runs on the
 * clock: Init, then Start, then Transfer as frames fall due, where the route and the plugged input
 * decide whether there is a signal and the input's movies supply picture, sound, captions and time
 * code. The driver locks its runs before it calls into the card, which locks itself, and that
 * order must be kept.
 */
#include "inputkit/drivers/ZUVSimulatedAJACard.h"

#include "inputkit/ZUVAJAModes.h"
#include "core/cs/ZUVCSClosedCaptions.h"
#include "core/cs/ZUVCSTimecode.h"
#include "inputkit/ZUVLine21Captioner.h"
#include "inputkit/ZUVVirtualDeviceFileManager.h"
#include "inputkit/ZUVVirtualDeviceFrameProvider.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

namespace zuv::aja {

// Packs the first eight characters into one number, the first in the lowest byte: "AB" gives
// 0x4241. Texts that agree in their first eight characters give the same value, and an empty text
// gives 0.
uint64_t serialNumberValue(const std::string &text) {
    uint64_t value = 0;
    for (size_t i = 0; i < std::min<size_t>(text.size(), 8); ++i) value |= uint64_t(uint8_t(text[i])) << (8 * i);
    return value;
}

// Copies the declaration into the card's own state. Inputs start with an unknown format even when
// plugged, so a channel sees no signal until setInputFormat names the format that the channel is
// set to.
ZUVSimulatedAJACard::ZUVSimulatedAJACard(uint32_t index, const SimulatedCard &declared) : index_(index) {
    const SimulatedCaptureCard &capture = declared.capture;
    info_.serialNumber = serialNumberValue(capture.serialNumber);
    info_.description = declared.name;
    info_.deviceID = capture.deviceID;
    info_.videoInputs = capture.videoInputs;
    info_.bidirectionalSDI = capture.bidirectionalSDI;
    info_.maxAudioChannels = capture.audioChannels;
    referenceFormat_ = capture.referenceFormat;
    for (const SimulatedCaptureInput &declaredInput : capture.inputs)
        inputs_.push_back(InputState{declaredInput.movies, declaredInput.plugged, VideoFormatUnknown});
}

// Reads without the lock, which holds only as long as info_ stays unchanged after construction.
DeviceInfo ZUVSimulatedAJACard::info() const { return info_; }

uint32_t ZUVSimulatedAJACard::everyFrameServices() const {
    std::lock_guard lock(mutex_);
    return everyFrameServices_;
}

void ZUVSimulatedAJACard::setEveryFrameServices(uint32_t mode) {
    std::lock_guard lock(mutex_);
    everyFrameServices_ = mode;
}

bool ZUVSimulatedAJACard::multiFormat() const {
    std::lock_guard lock(mutex_);
    return multiFormat_;
}

void ZUVSimulatedAJACard::setMultiFormat(bool on) {
    std::lock_guard lock(mutex_);
    multiFormat_ = on;
}

// Hands out a copy, so a caller sees one consistent moment and can't alter the card through it. A
// channel that was not set up yet reads as the default state, and asking for it adds no entry.
ZUVSimulatedAJACard::ChannelState ZUVSimulatedAJACard::channel(Channel channel) const {
    std::lock_guard lock(mutex_);
    auto found = channels_.find(channel);
    return found == channels_.end() ? ChannelState{} : found->second;
}

// Runs `change` while mutex_ is held, so that several fields change as one step. The function must
// not call back into the card, since the lock is already taken. The first change to a channel
// creates its entry from the defaults.
void ZUVSimulatedAJACard::updateChannel(Channel channel, const std::function<void(ChannelState &)> &change) {
    std::lock_guard lock(mutex_);
    change(channels_[channel]);
}

ZUVSimulatedAJACard::AudioSystemState ZUVSimulatedAJACard::audioSystem(AudioSystem system) const {
    std::lock_guard lock(mutex_);
    auto found = audioSystems_.find(system);
    return found == audioSystems_.end() ? AudioSystemState{} : found->second;
}

void ZUVSimulatedAJACard::updateAudioSystem(AudioSystem system,
                                            const std::function<void(AudioSystemState &)> &change) {
    std::lock_guard lock(mutex_);
    change(audioSystems_[system]);
}

// Keeps the connections in the order they were applied, including those replaced or cleared since;
// routing() gives just the ones in force.
std::vector<RouteConnection> ZUVSimulatedAJACard::routeLog() const {
    std::lock_guard lock(mutex_);
    return routeLog_;
}

std::vector<RouteConnection> ZUVSimulatedAJACard::routing() const {
    std::lock_guard lock(mutex_);
    return routing_;
}

// With `replace` the connections in force are dropped first, but the log is kept. If `route` names
// a destination twice, the later connection wins, while both appear in the log.
void ZUVSimulatedAJACard::applyRoute(const std::vector<RouteConnection> &route, bool replace) {
    std::lock_guard lock(mutex_);
    if (replace) routing_.clear();
    for (const RouteConnection &connection : route) {
        routeLog_.push_back(connection);
        // One signal feeds each destination: a new connection replaces the old one.
        std::erase_if(routing_, [&](const RouteConnection &c) { return c.destination == connection.destination; });
        routing_.push_back(connection);
    }
}

uint32_t ZUVSimulatedAJACard::reference() const {
    std::lock_guard lock(mutex_);
    return reference_;
}

void ZUVSimulatedAJACard::setReference(uint32_t source) {
    std::lock_guard lock(mutex_);
    reference_ = source;
}

// A register that was not written yet reads as 0, and the lookup adds no entry.
uint32_t ZUVSimulatedAJACard::readRegister(uint32_t reg) const {
    std::lock_guard lock(mutex_);
    auto found = registers_.find(reg);
    return found == registers_.end() ? 0 : found->second;
}

// The mask is in register position, so it applies after the shift, and bits outside it keep their
// value. With the word at 0xFF, value 2, mask 0xF0 and shift 4, the result is 0x2F.
void ZUVSimulatedAJACard::writeRegister(uint32_t reg, uint32_t value, uint32_t mask, uint32_t shift) {
    std::lock_guard lock(mutex_);
    uint32_t &word = registers_[reg];
    // Shifting a 32-bit value by 32 or more is undefined in C++, so such a shift counts as zero
    // and clears the masked bits.
    const uint32_t shifted = shift < 32 ? value << shift : 0;
    word = (word & ~mask) | (shifted & mask);
}

AutoCirculateStatus ZUVSimulatedAJACard::autoCirculate(uint32_t crosspoint) const {
    std::lock_guard lock(mutex_);
    auto found = autoCirculate_.find(crosspoint);
    if (found != autoCirculate_.end()) return found->second;
    // A crosspoint without an entry answers with a default status that still carries its own
    // number.
    AutoCirculateStatus status;
    status.crosspoint = crosspoint;
    return status;
}

void ZUVSimulatedAJACard::updateAutoCirculate(uint32_t crosspoint,
                                              const std::function<void(AutoCirculateStatus &)> &change) {
    std::lock_guard lock(mutex_);
    // A new entry gets its crosspoint number before `change` runs, so the function and later
    // readers find it filled in.
    auto [entry, added] = autoCirculate_.try_emplace(crosspoint);
    if (added) entry->second.crosspoint = crosspoint;
    change(entry->second);
}

bool ZUVSimulatedAJACard::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

void ZUVSimulatedAJACard::setOpen(bool open) {
    std::lock_guard lock(mutex_);
    open_ = open;
}

ZUVSimulatedAJACard::InputState ZUVSimulatedAJACard::input(uint32_t input) const {
    std::lock_guard lock(mutex_);
    // An index past the declared inputs reads as an unplugged connector with no format, so callers
    // need no range check of their own. The two setters below ignore such an index.
    return input < inputs_.size() ? inputs_[input] : InputState{{}, false, VideoFormatUnknown};
}

void ZUVSimulatedAJACard::setInputPlugged(uint32_t input, bool plugged) {
    std::lock_guard lock(mutex_);
    if (input < inputs_.size()) inputs_[input].plugged = plugged;
}

void ZUVSimulatedAJACard::setInputFormat(uint32_t input, uint32_t format) {
    std::lock_guard lock(mutex_);
    if (input < inputs_.size()) inputs_[input].format = format;
}

uint32_t ZUVSimulatedAJACard::referenceFormat() const {
    std::lock_guard lock(mutex_);
    return referenceFormat_;
}

void ZUVSimulatedAJACard::setReferenceFormat(uint32_t format) {
    std::lock_guard lock(mutex_);
    referenceFormat_ = format;
}

// The line counts from 1 at the top of the VANC rows. fillPicture writes no caption packet when it
// is 0 or lies beyond those rows.
uint32_t ZUVSimulatedAJACard::captionLine() const {
    std::lock_guard lock(mutex_);
    return captionLine_;
}

void ZUVSimulatedAJACard::setCaptionLine(uint32_t line) {
    std::lock_guard lock(mutex_);
    captionLine_ = line;
}

namespace {

std::mutex cardsMutex;
// Empty means that the list has not been built yet. A list that was built but has no cards is a
// value of its own and is not built again.
std::optional<std::vector<std::shared_ptr<ZUVSimulatedAJACard>>> cards;

} // namespace

// Builds the list at the first call and hands out a copy of the pointers, so callers share the
// card objects and see one another's changes. A card's index is its place among the accepted
// cards, not among the declarations.
std::vector<std::shared_ptr<ZUVSimulatedAJACard>> simulatedAJACards() {
    std::lock_guard lock(cardsMutex);
    if (!cards) {
        cards.emplace();
        for (const SimulatedCard &declared : simulatedCards())
            // DeckLink and Deltacast cards have simulations of their own.
            if (declared.captures && declared.manufacturer != fourCharCode("BMAG") &&
                declared.manufacturer != fourCharCode("DELT"))
                cards->push_back(std::make_shared<ZUVSimulatedAJACard>(uint32_t(cards->size()), declared));
    }
    return *cards;
}

// Compares the packed values, so just the first eight characters count, and the first card that
// matches is returned.
std::shared_ptr<ZUVSimulatedAJACard> simulatedAJACard(const std::string &serialNumber) {
    const uint64_t value = serialNumberValue(serialNumber);
    for (const auto &card : simulatedAJACards())
        if (card->info().serialNumber == value) return card;
    return nullptr;
}

void resetSimulatedAJACards() {
    // The next call of simulatedAJACards builds new cards from the declarations. A driver that has
    // a card open keeps the old object alive and no longer shares state with the new one.
    std::lock_guard lock(cardsMutex);
    cards.reset();
}

namespace {

struct Raster {
    uint32_t width = 0, height = 0, vancRows = 0;
};

// The picture of a driver video format (0 x 0 for one the cards do not know).
Raster rasterOf(uint32_t format) {
    // The third number is the count of VANC rows above the picture. The 4x1080 formats have none,
    // so VANC adds nothing to their size.
    switch (format) {
    case VideoFormat525i5994:
    case VideoFormat525psf2997: return {720, 486, 22};
    case VideoFormat625i50:
    case VideoFormat625psf25: return {720, 576, 22};
    case VideoFormat720p50:
    case VideoFormat720p5994:
    case VideoFormat720p60: return {1280, 720, 20};
    case VideoFormat4x1080p2398:
    case VideoFormat4x1080p24:
    case VideoFormat4x1080p25:
    case VideoFormat4x1080p2997:
    case VideoFormat4x1080p30:
    case VideoFormat4x1080p50:
    case VideoFormat4x1080p5994:
    case VideoFormat4x1080p60: return {3840, 2160, 0};
    default: break;
    }
    // These ranges rely on the numeric order of the VideoFormat constants: a constant added
    // between two bounds would be taken for 1920 x 1080.
    if ((format >= VideoFormat1080i50 && format <= VideoFormat1080i60) ||
        (format >= VideoFormat1080psf2398 && format <= VideoFormat1080p24) ||
        (format >= VideoFormat1080p50B && format <= VideoFormat1080p60B) ||
        (format >= VideoFormat1080p50A && format <= VideoFormat1080p60A))
        return {1920, 1080, 32};
    // The zero width is the sign for an unknown format that canDoVideoFormat and setVideoFormat
    // test.
    return {};
}

uint32_t rowBytes(uint32_t width, uint32_t frameBufferFormat) {
    // A 10-bit row is made of blocks of 48 pixels in 128 bytes, with a started block counted
    // whole: 1920 pixels take 40 blocks, or 5120 bytes, and 1280 take 27 blocks, or 3456 bytes. An
    // 8-bit row has two bytes a pixel, so 1920 pixels take 3840 bytes.
    return frameBufferFormat == FrameBufferFormat10BitYCbCr ? (width + 47) / 48 * 128 : width * 2;
}

// ---- what the card captures ----------------------------------------------------

// The mode of a channel's video format and frame-buffer format.
std::optional<VRQVideoMode> modeOf(uint32_t format, uint32_t frameBufferFormat) {
    // Both formats must match one entry. A pair missing from the table has no mode, and signalOf
    // then reports no signal for the channel.
    for (const ZUVAJAModeEntry &entry : supportedAJAModes())
        if (entry.videoFormat == format && entry.frameBufferFormat == frameBufferFormat) return entry.mode;
    return std::nullopt;
}

// The channel whose AutoCirculate a crosspoint names; false for another crosspoint.
bool channelOfCrosspoint(uint32_t crosspoint, Channel &channel) {
    // Tries the eight channels in turn. `channel` is written just on a match, so the caller's
    // value survives a failure.
    for (Channel c = 0; c < 8; ++c) {
        ZUVAJAChannelSpec spec;
        if (ajaChannelSpecForIterator(c, spec) && spec.crosspoint == crosspoint) {
            channel = c;
            return true;
        }
    }
    return false;
}

uint32_t loadWord(const uint8_t *p) {
    // Copying the bytes avoids the alignment that a direct 32-bit read would need.
    uint32_t word;
    std::memcpy(&word, p, 4);
    return word; // 'v210' words are little-endian, as the host
}

void storeWord(uint8_t *p, uint32_t word) { std::memcpy(p, &word, 4); }

// Fills a row with black.
void blackRow(uint8_t *row, uint32_t bytes, uint32_t frameBufferFormat) {
    if (frameBufferFormat == FrameBufferFormat10BitYCbCr) {
        // Black is luma 64 and chroma 512 in 10 bits. Three samples share a word and luma
        // alternates with chroma, so the words take turns between chroma-luma-chroma and
        // luma-chroma-luma.
        constexpr uint32_t kBlack[4] = {512 | 64 << 10 | 512u << 20, 64 | 512 << 10 | 64u << 20,
                                        512 | 64 << 10 | 512u << 20, 64 | 512 << 10 | 64u << 20};
        for (uint32_t i = 0; i + 4 <= bytes; i += 4) storeWord(row + i, kBlack[(i / 4) % 4]);
    } else {
        // Even bytes are chroma at 0x80 and odd bytes are luma at 0x10, the 8-bit counterparts of
        // the values above.
        for (uint32_t i = 0; i < bytes; ++i) row[i] = i % 2 ? 0x10 : 0x80;
    }
}

// Sets the luma sample of pixel x of a 'v210' row (six pixels a 16-byte group).
void setV210Luma(uint8_t *row, uint32_t x, uint16_t value) {
    struct Place {
        uint32_t word, shift;
    };
    // Where the six luma samples of a group lie: the 32-bit word and the lowest bit of the sample.
    // The gaps between them hold the chroma samples.
    constexpr Place kLuma[6] = {{0, 10}, {1, 0}, {1, 20}, {2, 10}, {3, 0}, {3, 20}};
    const Place place = kLuma[x % 6];
    // Pixel 7 is the second of the second group: 16 bytes for the group plus 4 for word 1 gives
    // byte 20, at shift 0.
    uint8_t *word = row + size_t(x / 6) * 16 + place.word * 4;
    // Clears just the ten bits of this sample, so the chroma and the other luma sharing the word
    // stay as they were.
    storeWord(word, (loadWord(word) & ~(0x3FFu << place.shift)) | uint32_t(value & 0x3FF) << place.shift);
}

// A 10-bit ancillary word: the byte with its even parity in bit 8 and the inverse in bit 9.
uint16_t ancillaryWord(uint8_t byte) {
    // 0x61 has three bits set, so bit 8 is 1 and bit 9 is 0, which gives 0x161. 0x03 has two,
    // which gives 0x203.
    const uint16_t b8 = std::popcount(byte) % 2;
    return uint16_t(byte | b8 << 8 | (b8 ^ 1) << 9);
}

// The SMPTE 291M packet of a caption distribution packet: the data flag,
// DID 0x61, SDID 0x01, the count, the packet and the checksum, in 10-bit words.
std::vector<uint16_t> captionPacketWords(const uint8_t *cdp, uint32_t size) {
    // The count is a single byte, so `size` must be below 256; fillPicture checks this before the
    // call.
    std::vector<uint16_t> words = {0x000, 0x3FF, 0x3FF, ancillaryWord(0x61), ancillaryWord(0x01),
                                   ancillaryWord(uint8_t(size))};
    for (uint32_t i = 0; i < size; ++i) words.push_back(ancillaryWord(cdp[i]));
    uint32_t sum = 0;
    // The sum starts at the DID and leaves out the three flag words. It adds the low nine bits of
    // each word, so the inverted bit 9 plays no part.
    for (size_t i = 3; i < words.size(); ++i) sum += words[i] & 0x1FF;
    // Bit 9 of the checksum is the inverse of its bit 8, not a parity. With an empty packet the
    // sum is 0x161 + 0x101 + 0 = 0x262, its low nine bits are 0x062, bit 8 is 0, and the word
    // becomes 0x262.
    const uint16_t b8 = (sum >> 8) & 1;
    words.push_back(uint16_t((sum & 0x1FF) | (b8 ^ 1) << 9));
    return words;
}

// Writes the packet at the start of a VANC line's luma: the words' low 8 bits
// in an 8-bit row (the card shifts VANC to 8 bits), the words in a 10-bit row.
void writeCaptionPacket(uint8_t *line, uint32_t width, uint32_t frameBufferFormat, const std::vector<uint16_t> &words) {
    // A packet longer than the row is cut at the width, so the write can't run into the next row.
    // Luma sits in the odd bytes of an 8-bit row, so word i goes to byte 1 + 2i and the chroma
    // stays black.
    for (uint32_t i = 0; i < words.size() && i < width; ++i) {
        if (frameBufferFormat == FrameBufferFormat10BitYCbCr)
            setV210Luma(line, i, words[i]);
        else
            line[1 + 2 * size_t(i)] = uint8_t(words[i]);
    }
}

// Draws the line-21 waveform of a pair into a picture row (720 pixels).
void writeLine21(uint8_t *row, uint32_t frameBufferFormat, const uint8_t pair[2]) {
    // The waveform is drawn as 8-bit samples first, 720 pixels of two bytes, and converted
    // afterwards when the frame buffer is 10-bit. Both layouts store the samples in the same
    // order, so no reordering is needed.
    uint8_t line[1440];
    blackRow(line, sizeof line, FrameBufferFormat8BitYCbCr);
    encodeLine21(line, sizeof line, pair[0], pair[1]);
    // An 8-bit frame buffer takes the row as it is. For 10 bits, each byte is shifted up by two,
    // so 0x10 becomes 64 and 0x80 becomes 512, as in blackRow. The 1440 bytes fill 480 words,
    // exactly the 1920 bytes of a 720-pixel row.
    if (frameBufferFormat != FrameBufferFormat10BitYCbCr) {
        std::memcpy(row, line, sizeof line);
        return;
    }
    // Each word holds three of the bytes as 10-bit samples.
    for (size_t k = 0; k < sizeof line / 3; ++k)
        storeWord(row + 4 * k, uint32_t(line[3 * k]) << 2 | uint32_t(line[3 * k + 1]) << 12 |
                                   uint32_t(line[3 * k + 2]) << 22);
}

// BCD words of a time code value (at the process's frame rate).
RP188 rp188OfTimecode(ZUVCSTimecodeValue timecode) {
    uint32_t h = 0, m = 0, s = 0, f = 0;
    zuvCSTimecode_getHours(&timecode, &h);
    zuvCSTimecode_getMinutes(&timecode, &m);
    zuvCSTimecode_getSeconds(&timecode, &s);
    zuvCSTimecode_getFrames(&timecode, &f);
    RP188 rp188;
    rp188.dbb = 1u << 16;
    // Tens and units each get a byte of their own. For 23:59:58:17 the low word is 0x05080107
    // (seconds, then frames) and the high word is 0x02030509 (hours, then minutes).
    rp188.low = (s / 10) << 24 | (s % 10) << 16 | (f / 10) << 8 | (f % 10);
    rp188.high = (h / 10) << 24 | (h % 10) << 16 | (m / 10) << 8 | (m % 10);
    return rp188;
}

int64_t clockTime() {
    // Counts in units of 100 ns, so one second is 10,000,000. The steady clock has no fixed zero
    // point, so just differences between two values mean anything.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
               .count() /
           100;
}

// The driver over the simulated cards: enumerates them and drives the one it opened.
class SimulatedDriver final : public ZUVAJADriver {
public:
    // Closes the card, so that it doesn't stay marked as open after the driver is gone.
    ~SimulatedDriver() override { close(); }

    uint32_t deviceCount() override { return uint32_t(simulatedAJACards().size()); }
    bool deviceInfo(uint32_t index, DeviceInfo &info) override {
        // Works on one copy of the list, so the range check and the access see the same cards even
        // if the list is reset in between.
        const auto all = simulatedAJACards();
        if (index >= all.size()) return false;
        info = all[index]->info();
        return true;
    }
    // The device index is ignored: the simulated cards accept the same formats, namely those with
    // a known raster.
    bool canDoVideoFormat(uint32_t, uint32_t format) override { return rasterOf(format).width != 0; }

    bool open(uint32_t index) override {
        // The card opened before is released first, so an index out of range leaves the driver
        // with no card at all.
        close();
        const auto all = simulatedAJACards();
        if (index >= all.size()) return false;
        card_ = all[index];
        card_->setOpen(true);
        return true;
    }
    void close() override {
        {
            // The inner braces end the lock before the card is touched. Dropping the runs also
            // drops their movie providers. The settings made on the card stay there for the next
            // driver that opens it.
            std::lock_guard lock(runsMutex_);
            runs_.clear();
        }
        if (card_) card_->setOpen(false);
        card_.reset();
    }
    bool isOpen() const override { return card_ != nullptr; }
    bool openedDeviceInfo(DeviceInfo &info) override {
        if (!card_) return false;
        info = card_->info();
        return true;
    }
    bool everyFrameServices(uint32_t &mode) override {
        if (!card_) return false;
        mode = card_->everyFrameServices();
        return true;
    }
    bool setEveryFrameServices(uint32_t mode) override {
        if (!card_) return false;
        card_->setEveryFrameServices(mode);
        return true;
    }
    bool setMultiFormatMode(bool on) override {
        if (!card_) return false;
        card_->setMultiFormat(on);
        return true;
    }

    bool setMode(Channel channel, ChannelMode mode) override {
        return change(channel, [&](auto &c) { c.mode = mode; });
    }
    bool setFrameBufferFormat(Channel channel, uint32_t format) override {
        // Just the two formats that rowBytes and blackRow can lay out are accepted.
        if (format != FrameBufferFormat8BitYCbCr && format != FrameBufferFormat10BitYCbCr) return false;
        return change(channel, [&](auto &c) { c.frameBufferFormat = format; });
    }
    bool enableChannel(Channel channel) override {
        return change(channel, [](auto &c) { c.enabled = true; });
    }
    bool setVideoFormat(uint32_t format, bool, bool keepVANC, Channel channel) override {
        if (rasterOf(format).width == 0) return false;
        return change(channel, [&](auto &c) {
            c.videoFormat = format;
            // Without `keepVANC` a format change turns VANC off, so a caller who wants VANC passes
            // true or calls setVANCMode afterwards.
            if (!keepVANC) c.vancMode = VANCOff;
        });
    }
    bool setInputFrame(Channel channel, uint32_t frame) override {
        return change(channel, [&](auto &c) { c.inputFrame = frame; });
    }
    // The simulation raises no interrupts, so enabling or subscribing just checks the channel; the
    // wait calls below sleep instead.
    bool enableInputInterrupt(Channel channel) override { return validChannel(channel); }
    bool enableOutputInterrupt(Channel channel) override { return validChannel(channel); }
    bool subscribeInputVerticalEvent(Channel channel) override { return validChannel(channel); }
    bool waitForInputVerticalInterrupt(Channel channel, uint32_t count) override {
        return waitFields(channel, count);
    }
    bool waitForOutputVerticalInterrupt(Channel channel, uint32_t count) override {
        return waitFields(channel, count);
    }
    uint32_t frameGeometry(Channel channel) override {
        // This check also covers a missing card, so card_ can be used after it.
        if (!validChannel(channel)) return FrameGeometry1920x1080;
        const auto state = card_->channel(channel);
        const Raster raster = rasterOf(state.videoFormat);
        // VANC rows exist in the geometry for two widths: 1080 + 32 gives 1112 and 720 + 20 gives
        // 740. Other widths answer the plain geometry even with VANC on. fillPicture derives its
        // row count from this answer, so the two must change together.
        if (state.vancMode == VANCOff) return FrameGeometry1920x1080;
        if (raster.width == 1920) return FrameGeometry1920x1112;
        if (raster.width == 1280) return FrameGeometry1280x740;
        return FrameGeometry1920x1080;
    }
    uint32_t videoWriteSize(uint32_t format, uint32_t frameBufferFormat, bool vanc, bool) override {
        const Raster raster = rasterOf(format);
        // 1080 lines of 8-bit video with VANC take 3840 x (1080 + 32) = 4,270,080 bytes. An
        // unknown format gives 0.
        return rowBytes(raster.width, frameBufferFormat) * (raster.height + (vanc ? raster.vancRows : 0));
    }
    void sleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    bool applySignalRoute(const std::vector<RouteConnection> &route, bool replace) override {
        if (!card_) return false;
        card_->applyRoute(route, replace);
        return true;
    }
    bool setSDITransmitEnable(Channel channel, bool transmit) override {
        // A card whose connectors have a fixed direction refuses the call and leaves the channel
        // unchanged.
        if (!card_ || !card_->info().bidirectionalSDI) return false;
        return change(channel, [&](auto &c) { c.sdiTransmit = transmit; });
    }
    bool setVANCMode(VANCMode mode, bool, Channel channel) override {
        return change(channel, [&](auto &c) { c.vancMode = mode; });
    }
    bool setVANCShiftMode(Channel channel, bool shift) override {
        return change(channel, [&](auto &c) { c.vancShift = shift; });
    }

    bool reference(uint32_t &source) override {
        if (!card_) return false;
        source = card_->reference();
        return true;
    }
    bool setReference(uint32_t source) override {
        if (!card_) return false;
        card_->setReference(source);
        return true;
    }
    uint32_t referenceVideoFormat() override {
        if (!card_) return VideoFormatUnknown;
        // The format of the selected SDI input, else of the reference connector.
        const uint32_t fromInput = referenceFromInput();
        // A reference taken from an SDI input without a signal answers unknown and doesn't fall
        // back to the connector. The second test tells that case from a reference that is no
        // input.
        return fromInput != VideoFormatUnknown || isInputReference() ? fromInput : card_->referenceFormat();
    }
    uint32_t inputVideoFormat(uint32_t inputSource, bool) override {
        // The range check comes before the subtraction that turns the source into an input index
        // counted from 0.
        if (!card_ || inputSource < InputSourceSDI1 || inputSource > InputSourceSDI8) return VideoFormatUnknown;
        const auto input = card_->input(inputSource - InputSourceSDI1);
        return input.plugged ? input.format : VideoFormatUnknown;
    }

    bool setAudioSystemInputSource(AudioSystem system, AudioInputSource source, uint32_t embeddedSDI) override {
        return changeAudio(system, [&](auto &a) {
            a.source = source;
            a.embeddedSDI = embeddedSDI;
        });
    }
    bool setEmbeddedAudioInput(uint32_t embeddedSDI, AudioSystem system) override {
        return changeAudio(system, [&](auto &a) { a.embeddedSDI = embeddedSDI; });
    }
    bool setNumberAudioChannels(uint32_t channels, AudioSystem system) override {
        // More channels than the card has are refused. The stored number doesn't shape the
        // transferred sound: fillAudio lays it out for the card's maximum.
        if (!card_ || channels > card_->info().maxAudioChannels) return false;
        return changeAudio(system, [&](auto &a) { a.channels = channels; });
    }
    bool setAudioRate(AudioRate rate, AudioSystem system) override {
        // 48 kHz is the one rate accepted. The empty edit still checks the card and the audio
        // system.
        return rate == AudioRate48k && changeAudio(system, [](auto &) {});
    }
    bool setAudioBufferSize(AudioBufferSize size, AudioSystem system) override {
        return changeAudio(system, [&](auto &a) { a.bufferSize = size; });
    }
    bool setEmbeddedAudioClock(EmbeddedAudioClock clock, AudioSystem system) override {
        return changeAudio(system, [&](auto &a) { a.clock = clock; });
    }
    bool setAudioLoopBack(bool on, AudioSystem system) override {
        return changeAudio(system, [&](auto &a) { a.loopBack = on; });
    }

    bool autoCirculateStatus(uint32_t crosspoint, AutoCirculateStatus &status) override {
        if (!card_) return false;
        // Held across both lookups, so the card's state and the run belong together.
        std::lock_guard lock(runsMutex_);
        status = card_->autoCirculate(crosspoint);
        auto run = runs_.find(crosspoint);
        // The level is worked out from the clock at the time of asking. The question can itself
        // change the run: waitingFrames drops overdue frames and restarts the count when the
        // signal is gone.
        if (status.state == AutoCirculateRunning && run != runs_.end())
            status.bufferLevel = waitingFrames(run->second, status);
        return true;
    }
    bool autoCirculateInit(uint32_t crosspoint, int32_t startFrame, int32_t endFrame, uint32_t channelCount,
                           AudioSystem audioSystem, uint32_t) override {
        // Both frame numbers belong to the range, so equal ones are valid and give room for one
        // frame.
        if (!card_ || channelCount == 0 || startFrame < 0 || endFrame < startFrame || audioSystem > 7) return false;
        std::lock_guard lock(runsMutex_);
        // An old run is dropped, so no frame can be transferred until Start is called again.
        runs_.erase(crosspoint);
        card_->updateAutoCirculate(crosspoint, [&](AutoCirculateStatus &s) {
            s.state = AutoCirculateInitializing;
            s.startFrame = startFrame;
            s.endFrame = endFrame;
            s.activeFrame = -1;
            s.bufferLevel = 0;
        });
        return true;
    }
    bool autoCirculateStart(uint32_t crosspoint, int64_t) override {
        if (!card_) return false;
        std::lock_guard lock(runsMutex_);
        bool started = false;
        card_->updateAutoCirculate(crosspoint, [&](AutoCirculateStatus &s) {
            // A disabled crosspoint must go through autoCirculateInit first, and so must one that
            // was stopped.
            if (s.state == AutoCirculateDisabled) return;
            s.state = AutoCirculateRunning;
            started = true;
        });
        Channel channel = 0;
        // A crosspoint that names no channel still becomes running but gets no run, so transfers
        // from it fail.
        if (started && channelOfCrosspoint(crosspoint, channel)) {
            Run &run = runs_[crosspoint];
            // Starting again while running resets the count and drops the provider, so frames are
            // counted from this moment and a new provider is made for the next one.
            run = Run{};
            run.channel = channel;
            run.start = std::chrono::steady_clock::now();
        }
        return started;
    }
    bool autoCirculateStop(uint32_t crosspoint) override {
        if (!card_) return false;
        std::lock_guard lock(runsMutex_);
        // Stopping a crosspoint that has no run does no harm, so repeated stops succeed.
        runs_.erase(crosspoint);
        card_->updateAutoCirculate(crosspoint, [](AutoCirculateStatus &s) {
            s.state = AutoCirculateDisabled;
            s.bufferLevel = 0;
        });
        return true;
    }
    // The oldest waiting frame, made from the input's movies now.
    bool autoCirculateTransfer(const AutoCirculateTransfer &transfer, AutoCirculateTransferStatus &status) override {
        if (!card_) return false;
        std::lock_guard lock(runsMutex_);
        const AutoCirculateStatus circulation = card_->autoCirculate(transfer.crosspoint);
        auto found = runs_.find(transfer.crosspoint);
        // Both are needed: the state lives in the shared card and the run in this driver, so a
        // circulation started through another driver can't be drained here.
        if (circulation.state != AutoCirculateRunning || found == runs_.end()) return false;
        Run &run = found->second;
        const uint32_t waiting = waitingFrames(run, circulation);
        // With no frame due the call fails at once and doesn't wait; the caller tries again later.
        if (waiting == 0) return false;
        // The frame counts as taken before it is made, so a failure further down loses it and the
        // count stays in step with the clock.
        ++run.taken;
        // Asked again although waitingFrames has just looked: the card has its own lock, so
        // another thread may have unplugged the input or changed the route in between.
        const std::optional<Signal> signal = signalOf(run.channel);
        if (!signal) return false;
        VRQFrame::Ptr frame = nextFrame(run, *signal);
        if (!frame) return false;
        if (!fillPicture(transfer, run, *signal, *frame)) return false;
        // The caller's status is replaced after the picture has been stored, so the failures above
        // leave it untouched.
        status = AutoCirculateTransferStatus{};
        status.audioBufferSize = fillAudio(transfer, *frame);
        status.frameStampCurrentTime = clockTime();
        status.state = AutoCirculateRunning;
        status.bufferLevel = waiting - 1;
        // The time code goes to the caller and also into the channel, where readRP188Registers
        // finds it. A frame without one leaves the channel's last value in place.
        if (frame->validRP188LTCTimecode()) {
            status.currentRP188 = rp188OfTimecode(frame->RP188LTCTimecode());
            card_->updateChannel(run.channel, [&](auto &c) {
                c.hasRP188 = true;
                c.rp188 = status.currentRP188;
            });
        }
        return true;
    }

    bool setRP188Source(Channel channel, uint32_t) override { return validChannel(channel); }
    bool readRP188Registers(Channel channel, RP188 &rp188) override {
        if (!validChannel(channel)) return false;
        const auto state = card_->channel(channel);
        // Fails until a transfer on this channel has delivered a frame with a time code.
        if (!state.hasRP188) return false;
        rp188 = state.rp188;
        return true;
    }
    bool readRegister(uint32_t reg, uint32_t &value, uint32_t mask, uint32_t shift) override {
        // A shift of 32 or more would be undefined on a 32-bit value, so it is refused here and in
        // writeRegister.
        if (!card_ || shift >= 32) return false;
        // Undoes the placement of writeRegister: 0x2F with mask 0xF0 and shift 4 reads as 2.
        value = (card_->readRegister(reg) & mask) >> shift;
        return true;
    }
    bool writeRegister(uint32_t reg, uint32_t value, uint32_t mask, uint32_t shift) override {
        if (!card_ || shift >= 32) return false;
        card_->writeRegister(reg, value, mask, shift);
        return true;
    }

private:
    // One AutoCirculate run of a channel: frames captured since the start,
    // counted from the clock, less those taken (transferred or lost).
    struct Run {
        Channel channel = 0;
        std::chrono::steady_clock::time_point start;
        uint64_t taken = 0;
        // Made when the first frame is needed and made anew when the input or the mode differs
        // from the two values kept below.
        std::unique_ptr<ZUVVirtualDeviceFrameProvider> provider;
        uint32_t providerInput = 0;
        VRQVideoMode providerMode;
        // Numbers the packets built from plain 608 pairs; frames that bring their own packet don't
        // advance it. It wraps to 0 after 65535.
        uint16_t captionSequence = 0;
    };
    // The input feeding a channel's frame store, when it carries the channel's format.
    struct Signal {
        uint32_t input = 0;
        VRQVideoMode mode;
        uint32_t frameBufferFormat = 0;
    };

    std::optional<Signal> signalOf(Channel channel) const {
        const auto state = card_->channel(channel);
        // Stands when no connection ends at this channel's frame buffer. Frame buffers count from
        // 1 in a route, so channel 0 looks for number 1.
        uint32_t source = XptBlack;
        for (const RouteConnection &c : card_->routing())
            if (c.destination == RouteDestination{RouteDestination::FrameBuffer, channel + 1}) source = c.source;
        InputSource inputSource{};
        if (!inputSourceOfCrosspoint(source, inputSource) || inputSource < InputSourceSDI1 ||
            inputSource > InputSourceSDI8)
            return std::nullopt;
        const uint32_t input = inputSource - InputSourceSDI1;
        const auto in = card_->input(input);
        const auto mode = modeOf(state.videoFormat, state.frameBufferFormat);
        // The connector must be plugged, its signal must be the format the channel is set to, and
        // the pair of formats must have a mode. If one of these fails, nothing is captured.
        if (!in.plugged || in.format != state.videoFormat || !mode) return std::nullopt;
        return Signal{input, *mode, state.frameBufferFormat};
    }

    // Frames waiting in the channel's range; without a signal none, and the count starts again.
    uint32_t waitingFrames(Run &run, const AutoCirculateStatus &status) const {
        const std::optional<Signal> signal = signalOf(run.channel);
        const auto now = std::chrono::steady_clock::now();
        if (!signal || signal->mode.framerateDenominator == 0) {
            // The count restarts here so that, when the signal returns, the time without one isn't
            // taken for captured frames.
            run.start = now;
            run.taken = 0;
            return 0;
        }
        const double framesPerSecond =
            double(signal->mode.framerateNumerator) / double(signal->mode.framerateDenominator);
        // Rounds down to whole frames: at 30000/1001 frames a second, two seconds give 59.94, so
        // 59 have been captured.
        const auto captured = uint64_t(std::chrono::duration<double>(now - run.start).count() * framesPerSecond);
        const auto range = uint64_t(status.endFrame - status.startFrame + 1);
        // With 59 captured, 50 taken and frames 0 to 6 as the range of 7, 59 exceeds 57, so
        // `taken` moves to 52 and 7 frames wait.
        if (captured > run.taken + range) run.taken = captured - range; // the oldest are lost
        // A change to a slower mode can leave `captured` below `taken`. The minimum turns that
        // into 0 where the unsigned subtraction would wrap to a huge number.
        return uint32_t(captured - std::min(captured, run.taken));
    }

    VRQFrame::Ptr nextFrame(Run &run, const Signal &signal) const {
        // Scanning for movies is left to the first frame and to a change of input or mode;
        // otherwise the provider carries on from where it was.
        if (!run.provider || run.providerInput != signal.input || !(run.providerMode == signal.mode)) {
            std::vector<std::string> movies;
            ZUVVirtualDeviceFileManager().scanMovieDirectory(card_->input(signal.input).movies, signal.mode,
                                                             [&](const auto &found) {
                                                                 // `movies` is captured by reference, so the scan
                                                                 // must call this before it returns. With a null
                                                                 // result the list stays empty.
                                                                 if (found) movies = *found;
                                                             });
            // The provider gets the same channel count that fillAudio uses to split the samples;
            // the two must agree or the channels would be mixed up.
            run.provider = std::make_unique<ZUVVirtualDeviceFrameProvider>(std::move(movies), signal.mode,
                                                                           card_->info().maxAudioChannels);
            run.providerInput = signal.input;
            run.providerMode = signal.mode;
        }
        return run.provider->nextFrame();
    }

    // The picture below the VANC rows, and the captions; false when it does not fit the buffer.
    bool fillPicture(const AutoCirculateTransfer &transfer, Run &run, const Signal &signal, const VRQFrame &frame) {
        const Channel channel = run.channel;
        const uint32_t width = uint32_t(signal.mode.width), height = uint32_t(signal.mode.height);
        const uint32_t bytes = rowBytes(width, signal.frameBufferFormat);
        const uint32_t geometry = frameGeometry(channel);
        // Must give the row counts that belong to the geometries of frameGeometry. For the others
        // the picture starts at the top of the buffer.
        const uint32_t vancRows = geometry == FrameGeometry1920x1112 ? 32 : geometry == FrameGeometry1280x740 ? 20 : 0;
        // Checked before the first write, and in 64 bits so that the product can't overflow.
        if (!transfer.videoBuffer || transfer.videoBufferSize < uint64_t(bytes) * (vancRows + height)) return false;
        uint8_t *buffer = transfer.videoBuffer;
        // The caller's buffer may still hold an earlier frame, so the VANC rows are blanked first;
        // otherwise an old caption packet could remain.
        for (uint32_t r = 0; r < vancRows; ++r) blackRow(buffer + size_t(r) * bytes, bytes, signal.frameBufferFormat);
        uint8_t *picture = buffer + size_t(vancRows) * bytes;
        const VRQFrame::Data video = frame.videoData();
        // The movie's rows and the card's rows may differ in length, so rows are copied one at a
        // time and no longer than the shorter of the two.
        const size_t copy = std::min<size_t>(bytes, frame.bytesPerRow());
        for (uint32_t r = 0; r < height; ++r) {
            uint8_t *row = picture + size_t(r) * bytes;
            const size_t from = size_t(r) * frame.bytesPerRow();
            // Rows that the frame lacks, or whose bytes would run past its data, become black, so
            // a short frame still fills the picture.
            if (video && r < frame.height() && from + copy <= video->size())
                std::memcpy(row, video->data() + from, copy);
            else
                blackRow(row, bytes, signal.frameBufferFormat);
        }

        const VRQFrame::Data captions = frame.closedCaptionData();
        uint8_t pair[2] = {};
        bool hasPair = false;
        std::vector<uint8_t> cdp;
        // For CEA-608 data the first two bytes are the pair.
        if (captions && (frame.flags() & kVRQFrameFlagCEA608) && captions->size() >= 2) {
            std::copy_n(captions->begin(), 2, pair);
            hasPair = true;
        }
        // The packet follows the atom header. The size must exceed the header, so data with a
        // header alone gives no packet.
        if (captions && (frame.flags() & kVRQFrameFlagCEA708) && captions->size() > ZUVCS_CAPTION_ATOM_HEADER_SIZE) {
            cdp.assign(captions->begin() + ZUVCS_CAPTION_ATOM_HEADER_SIZE, captions->end());
            uint8_t pairs[4] = {};
            if (zuvCSClosedCaptions_extract608CaptionsFromSMPTE334CDP708Packet(
                    captions->data(), uint32_t(captions->size()), 1, pairs, sizeof pairs) == ZUVPLUGIN_NOERR) {
                std::copy_n(pairs, 2, pair);
                hasPair = true;
            }
        }
        // A 486-line picture carries its captions as a waveform in its second row, over whatever
        // the movie had there, and gets no VANC packet.
        if (height == 486) {
            if (hasPair) writeLine21(picture + bytes, signal.frameBufferFormat, pair);
            return true;
        }
        // When the frame brings just a 608 pair, it is wrapped into a distribution packet, as the
        // VANC line carries nothing else.
        if (cdp.empty() && hasPair) {
            uint8_t packet[256];
            // Goes in as the room in `packet` and comes back as the length used.
            uint32_t size = sizeof packet;
            if (zuvCSClosedCaptions_pack608CaptionsIntoSMPTE334CDP708PacketFormat(pair, 2, packet, &size,
                                                                                  run.captionSequence++,
                                                                                  1) == ZUVPLUGIN_NOERR)
                cdp.assign(packet, packet + size);
        }
        // The upper bound keeps the packet out of the picture; with no VANC rows nothing is
        // written. The size limit matches the one-byte count in the packet.
        const uint32_t line = card_->captionLine();
        if (!cdp.empty() && cdp.size() < 256 && line >= 1 && line <= vancRows)
            writeCaptionPacket(buffer + size_t(line - 1) * bytes, width, signal.frameBufferFormat,
                               captionPacketWords(cdp.data(), uint32_t(cdp.size())));
        return true;
    }

    // The movie's 16-bit samples as 24-bit samples held high in 32-bit words;
    // whole sample frames up to the buffer's size. Answers the bytes written.
    uint32_t fillAudio(const AutoCirculateTransfer &transfer, const VRQFrame &frame) const {
        const VRQFrame::Data audio = frame.audioData();
        // At least one channel, since the sizes below are divided by it.
        const uint32_t channels = std::max<uint32_t>(card_->info().maxAudioChannels, 1);
        if (!audio || !transfer.audioBuffer) return 0;
        // A sample takes 2 bytes in the movie and 4 in the buffer. For 16 channels, 51,264 bytes
        // of sound are 1602 sample frames, but a buffer of 65,536 bytes has room for 1024, so 1024
        // are written and the rest are dropped.
        const size_t sampleFrames =
            std::min<size_t>(audio->size() / (2 * channels), transfer.audioBufferSize / (4 * channels));
        for (size_t i = 0; i < sampleFrames * channels; ++i) {
            int16_t sample;
            std::memcpy(&sample, audio->data() + 2 * i, 2);
            // Going through the unsigned type keeps the sign from spreading before the shift: -2
            // is 0xFFFE and becomes 0xFFFE0000.
            const uint32_t word = uint32_t(uint16_t(sample)) << 16;
            std::memcpy(transfer.audioBuffer + 4 * i, &word, 4);
        }
        return uint32_t(sampleFrames * channels * 4);
    }

    bool validChannel(Channel channel) const { return card_ && channel < 8; }
    bool change(Channel channel, const std::function<void(ZUVSimulatedAJACard::ChannelState &)> &edit) {
        // The common gate of the channel setters: without a card or for a channel above 7 they
        // answer false and `edit` isn't run.
        if (!validChannel(channel)) return false;
        card_->updateChannel(channel, edit);
        return true;
    }
    bool changeAudio(AudioSystem system, const std::function<void(ZUVSimulatedAJACard::AudioSystemState &)> &edit) {
        if (!card_ || system > 7) return false;
        card_->updateAudioSystem(system, edit);
        return true;
    }
    bool isInputReference() const {
        const uint32_t ref = card_->reference();
        // The first two inputs are tested singly and the other six as a range, which relies on
        // their constants being consecutive.
        return ref == ReferenceInput1 || ref == ReferenceInput2 || (ref >= ReferenceInput3 && ref <= ReferenceInput8);
    }
    // A reference taken from an SDI input has that input's format.
    uint32_t referenceFromInput() const {
        // The position in the table is the input's index from 0, so the order of the entries
        // matters.
        constexpr uint32_t sdi[] = {ReferenceInput1, ReferenceInput2, ReferenceInput3, ReferenceInput4,
                                    ReferenceInput5, ReferenceInput6, ReferenceInput7, ReferenceInput8};
        const uint32_t ref = card_->reference();
        for (uint32_t i = 0; i < 8; ++i)
            if (sdi[i] == ref) {
                const auto input = card_->input(i);
                return input.plugged ? input.format : VideoFormatUnknown;
            }
        return VideoFormatUnknown;
    }
    // A vertical interrupt comes once per field (about 16 ms).
    bool waitFields(Channel channel, uint32_t count) {
        if (!validChannel(channel)) return false;
        // A count of 2 sleeps for 32 ms, whatever the channel's format. The sleep isn't tied to
        // the clock of a run, so a frame need not be waiting afterwards.
        std::this_thread::sleep_for(std::chrono::milliseconds(16) * count);
        return true;
    }

    // Null while no card is open. runsMutex_ doesn't guard this pointer, so open and close must
    // not overlap with other calls on the same driver.
    std::shared_ptr<ZUVSimulatedAJACard> card_;
    // Held while a call looks at or changes the runs (a transfer, through its decoding).
    mutable std::mutex runsMutex_;
    // Keyed by crosspoint. An entry lasts from Start until Stop, a new Init or close.
    std::map<uint32_t, Run> runs_;
};

} // namespace

// Gives a new driver with no card open. Drivers made here find the same card objects until the
// list is reset.
std::unique_ptr<ZUVAJADriver> makeAJADriver() { return std::make_unique<SimulatedDriver>(); }

} // namespace zuv::aja
