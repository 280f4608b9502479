/*
 * Simulates devices that share one line. FrameAssembler cuts CRC-valid frames out of arriving
 * bytes. Bus::Answer takes one frame, keeps a copy, deals with broadcasts itself and hands other
 * frames to the device addressed; Device::Answer builds the correct reply and then has ApplyFault
 * spoil it if a fault is set. Delays, gaps and hang-ups are just noted in the Reply, for the
 * caller to carry out. Bus and Device lock their own mutexes, the bus first and then the device,
 * while the FrameAssembler methods take no lock.
 */
#include "sim/bus.h"

#include <algorithm>
#include <stdexcept>

#include "sim/frame_assembler.h"

namespace sim {

namespace {

// Address 0 is left out because Bus::Answer treats it as a broadcast.
constexpr int kMinAddress = 1;
constexpr int kMaxAddress = 31;
constexpr std::size_t kMinFrame = 4;  // address, function, CRC
// The frames kept for tests; a long-running simulator must not grow forever.
constexpr std::size_t kFramesKept = 4096;

// Gives five bytes; a failed request for function 0x43 is answered with 0xC3, the code and the
// CRC.
std::vector<std::uint8_t> ExceptionFrame(std::uint8_t address, std::uint8_t function,
                                         std::uint8_t code) {
    std::vector<std::uint8_t> frame = {address, static_cast<std::uint8_t>(function | 0x80), code};
    AppendCrc(frame);
    return frame;
}

// Expects a reply that is either empty or a whole frame with its CRC. The shortest one
// Device::Answer builds has five bytes, so the cases below index and cut without checking.
void ApplyFault(const Fault& fault, Reply& reply) {
    std::vector<std::uint8_t>& bytes = reply.bytes;
    // Requests that get no answer thus stay unanswered under any fault, and Delay and HangUp have
    // no effect on them.
    if (bytes.empty()) return;  // nothing to spoil
    switch (fault.kind) {
        case FaultKind::None:
            break;
        case FaultKind::Silence:
            bytes.clear();
            break;
        case FaultKind::HeadOnly:
            bytes.resize(std::min<std::size_t>(bytes.size(), 3));
            break;
        case FaultKind::Partial:
            // A negative count empties the reply, and one beyond its length leaves it whole.
            bytes.resize(std::clamp<std::size_t>(static_cast<std::size_t>(std::max(fault.bytes, 0)),
                                                 0, bytes.size()));
            break;
        case FaultKind::BadCrc: {
            const std::size_t n = bytes.size();
            // Each test names the byte to spare, so a value that is neither HighByte nor LowByte
            // damages both.
            if (fault.crc != CrcDamage::HighByte) bytes[n - 2] ^= 0xFF;
            if (fault.crc != CrcDamage::LowByte) bytes[n - 1] ^= 0xFF;
            break;
        }
        case FaultKind::ForeignFunction:
            bytes[1] = fault.function;
            // The CRC is made anew, so the frame passes the CRC check and the function alone is
            // wrong.
            bytes.resize(bytes.size() - 2);
            AppendCrc(bytes);
            break;
        case FaultKind::ExceptionReply: {
            const std::uint8_t address = bytes[0];
            // The function of the request, whatever the reply carried.
            const std::uint8_t function = bytes[1] & 0x7F;
            bytes = ExceptionFrame(address, function, fault.code);
            // The head is address, function and code without the CRC. Code 0 gets the whole frame
            // whatever the form.
            if (fault.code != 0 && fault.form == ExceptionForm::Head) bytes.resize(3);
            break;
        }
        case FaultKind::Trickle:
            reply.gap = fault.gap;
            reply.gapFrom = std::max(fault.fromByte, 0);
            break;
        case FaultKind::Delay:
            reply.delay = fault.gap;
            break;
        case FaultKind::ForeignAddress:
            // The next address wraps within 1..31: 5 becomes 6, and 31 becomes 31 % 31 + 1 = 1.
            bytes[0] = fault.address == Fault::kNextAddress
                           ? static_cast<std::uint8_t>(bytes[0] % kMaxAddress + 1)
                           : static_cast<std::uint8_t>(fault.address);
            bytes.resize(bytes.size() - 2);
            AppendCrc(bytes);
            break;
        case FaultKind::ShortCount: {
            // Address and function as they were, then the count and as many
            // of the data bytes as there are.
            if (bytes.size() < 5) break;
            // On a 133-byte block reply, a count of 10 leaves 10 data bytes, 15 in all. A count of
            // 200 still sends 128, so the count promises more than follows. Both carry a valid
            // CRC.
            const std::size_t data = std::min<std::size_t>(fault.count, bytes.size() - 5);
            bytes.resize(3 + data);
            bytes[2] = fault.count;
            AppendCrc(bytes);
            break;
        }
        case FaultKind::HangUp:
            bytes.clear();
            reply.hangUp = true;
            break;
    }
}

}  // namespace

// BlockAt throws for a block outside 1..64, so Device::Answer checks the number before calling
// this.
std::vector<std::uint8_t> BlockReplyFrame(int address, const Archive& archive, int block) {
    std::vector<std::uint8_t> frame = {static_cast<std::uint8_t>(address), kFunctionBlock,
                                       static_cast<std::uint8_t>(kBlockSize)};
    const auto data = BlockAt(archive, block);
    frame.insert(frame.end(), data.begin(), data.end());
    AppendCrc(frame);
    return frame;
}

// ---------------------------------------------------------------- Device

Device::Device(int address, const Archive& archive) : address_(address), archive_(archive) {
    if (address < kMinAddress || address > kMaxAddress) {
        throw std::invalid_argument("device address outside 1..31: " + std::to_string(address));
    }
}

void Device::SetArchive(const Archive& archive) {
    std::lock_guard lock(mutex_);
    archive_ = archive;
    // Without this ArchiveNow would go on giving the growing archive instead of the one just set.
    growth_.reset();
}

void Device::SetGrowth(const Growth& growth, std::shared_ptr<Clock> clock) {
    if (growth.every.count() < 1) throw std::invalid_argument("records at least a second apart");
    if (!clock) throw std::invalid_argument("a growing archive needs a clock");
    std::lock_guard lock(mutex_);
    // Growth and clock change under one lock, so ArchiveNow cannot find a growth without its
    // clock.
    growth_ = growth;
    clock_ = std::move(clock);
}

// Takes no lock: GetArchive and Answer call it with mutex_ already held.
Archive Device::ArchiveNow() const {
    return growth_ ? GrownArchive(*growth_, clock_->Now()) : archive_;
}

Archive Device::GetArchive() const {
    std::lock_guard lock(mutex_);
    return ArchiveNow();
}

void Device::SetFault(const Fault& fault) {
    std::lock_guard lock(mutex_);
    always_ = fault;
}

// Works once, when the count of requests reaches this number. A number already passed waits until
// ResetCounters starts the count again.
void Device::SetRequestFault(int request, const Fault& fault) {
    if (request < 1) throw std::invalid_argument("request numbers start at 1");
    std::lock_guard lock(mutex_);
    requestFaults_[request] = fault;
}

void Device::SetBlockFault(int block, const Fault& fault, int times) {
    if (block < 1 || block > kBlockCount) throw std::invalid_argument("block outside 1..64");
    if (times < kEveryTime) throw std::invalid_argument("a fault count is not negative");
    std::lock_guard lock(mutex_);
    // Replaces any earlier fault for the block along with its remaining uses. With 0 times the
    // block falls back to the fault from SetFault.
    blockFaults_[block] = {fault, times};
}

// Leaves the request count as it is, just as ResetCounters leaves the faults set.
void Device::ClearFaults() {
    std::lock_guard lock(mutex_);
    always_ = Fault{};
    requestFaults_.clear();
    blockFaults_.clear();
}

int Device::ValidRequests() const {
    std::lock_guard lock(mutex_);
    return validRequests_;
}

std::vector<int> Device::RequestedBlocks() const {
    std::lock_guard lock(mutex_);
    return requestedBlocks_;
}

void Device::ResetCounters() {
    std::lock_guard lock(mutex_);
    validRequests_ = 0;
    requestedBlocks_.clear();
}

// The most specific fault wins: request number, then block, then the standing one. A request fault
// of kind None therefore lets one reply through unspoiled, and a block fault passed over this way
// keeps its uses. The caller holds mutex_.
Fault Device::ChooseFault(int request, std::optional<int> block) {
    if (auto it = requestFaults_.find(request); it != requestFaults_.end()) {
        const Fault fault = it->second;
        requestFaults_.erase(it);
        return fault;
    }
    if (block) {
        if (auto it = blockFaults_.find(*block); it != blockFaults_.end()) {
            BlockFault& entry = it->second;
            if (entry.timesLeft != 0) {
                // Set for 2 times, a fault spoils two replies and the third gets always_; a
                // negative count is never used up.
                if (entry.timesLeft > 0) --entry.timesLeft;
                return entry.fault;
            }
        }
    }
    return always_;
}

// Reads frame[1] unchecked, so the frame must have passed the length and CRC checks in
// Bus::Answer.
Reply Device::Answer(std::span<const std::uint8_t> frame) {
    std::lock_guard lock(mutex_);
    const int request = ++validRequests_;
    const std::uint8_t address = static_cast<std::uint8_t>(address_);
    const std::uint8_t function = frame[1];

    Reply reply;
    std::optional<int> block;
    switch (function) {
        case kFunctionBlock:
            if (frame.size() == kBlockRequestLength && frame[2] == 0) {
                block = frame[3];
                // Noted before the range check, so RequestedBlocks also lists numbers such as 0 or
                // 65 that are answered with an exception.
                requestedBlocks_.push_back(*block);
                if (*block >= 1 && *block <= kBlockCount) {
                    reply.bytes = BlockReplyFrame(address_, ArchiveNow(), *block);
                } else {
                    reply.bytes = ExceptionFrame(address, function, kExceptionBadBlock);
                    block.reset();  // a fault is set for blocks 1..64 only
                }
            } else {
                reply.bytes = ExceptionFrame(address, function, kExceptionBadData);
            }
            break;
        case kFunctionNoReply:
        case kFunctionClock:
            break;  // written only; nothing is answered
        default:
            reply.bytes = ExceptionFrame(address, function, kExceptionIllegalFunction);
            break;
    }
    // A fault for this request number is used up even when there is no
    // reply to spoil, so that numbers keep counting requests.
    ApplyFault(ChooseFault(request, block), reply);
    return reply;
}

// ---------------------------------------------------------------- Bus

Device& Bus::AddDevice(int address, const Archive& archive) {
    auto device = std::make_unique<Device>(address, archive);  // checks the address
    std::lock_guard lock(mutex_);
    // A null entry claims the address first, so a duplicate leaves the existing device untouched.
    // The lock hides the null until it is filled.
    auto [it, inserted] = devices_.emplace(address, nullptr);
    if (!inserted) {
        throw std::invalid_argument("a device with address " + std::to_string(address) +
                                    " is already on the bus");
    }
    it->second = std::move(device);
    // The device lives on the heap, so this reference survives later additions and ends with
    // RemoveDevice, as does a pointer from Find.
    return *it->second;
}

void Bus::RemoveDevice(int address) {
    std::lock_guard lock(mutex_);
    devices_.erase(address);
}

Device* Bus::Find(int address) {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(address);
    return it == devices_.end() ? nullptr : it->second.get();
}

Reply Bus::Answer(std::span<const std::uint8_t> frame) {
    std::unique_lock lock(mutex_);
    // The length test also makes frame[1] and the subtraction of kMinFrame below valid.
    if (frame.size() < kMinFrame || !CrcValid(frame)) {
        ++ignored_;
        return {};
    }
    // Kept before the address is looked up, so Frames also holds broadcasts and frames for absent
    // devices.
    frames_.emplace_back(frame.begin(), frame.end());
    if (frames_.size() > kFramesKept) frames_.erase(frames_.begin());

    const std::uint8_t address = frame[0];
    if (address == 0) {
        // A broadcast: every device takes it and none answers.
        ++broadcasts_;
        if (frame[1] == kFunctionClock) {
            std::array<std::uint8_t, 5> clock{};
            // A full clock frame has 9 - 4 = 5 data bytes; in a shorter one the missing bytes stay
            // 0.
            const std::size_t n = std::min<std::size_t>(5, frame.size() - kMinFrame);
            std::copy_n(frame.begin() + 2, n, clock.begin());
            lastClock_ = clock;
            // Told outside the lock: a listener may take its time.
            const ClockListener listener = clockListener_;
            // No member may be used after this. The listener can call back into the bus, and
            // receives the whole frame with address and CRC.
            lock.unlock();
            if (listener) listener(frame);
        }
        return {};
    }
    auto it = devices_.find(address);
    if (it == devices_.end()) {
        ++ignored_;
        return {};
    }
    // The bus lock is still held, so RemoveDevice cannot destroy the device while it answers.
    return it->second->Answer(frame);
}

int Bus::IgnoredFrames() const {
    std::lock_guard lock(mutex_);
    return ignored_;
}

int Bus::BroadcastFrames() const {
    std::lock_guard lock(mutex_);
    return broadcasts_;
}

std::optional<std::array<std::uint8_t, 5>> Bus::LastClock() const {
    std::lock_guard lock(mutex_);
    return lastClock_;
}

std::vector<std::vector<std::uint8_t>> Bus::Frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

// An Answer already under way may have copied the old listener and can still call it after this
// returns.
void Bus::SetClockListener(ClockListener listener) {
    std::lock_guard lock(mutex_);
    clockListener_ = std::move(listener);
}

// Devices keep their own counts, and the clock listener stays set.
void Bus::ResetCounters() {
    std::lock_guard lock(mutex_);
    ignored_ = 0;
    broadcasts_ = 0;
    lastClock_.reset();
    frames_.clear();
}

// ---------------------------------------------------------------- FrameAssembler

namespace {

// The request length of functions whose requests have a fixed size.
std::size_t KnownLength(std::uint8_t function) {
    switch (function) {
        case kFunctionBlock:
            return kBlockRequestLength;
        case kFunctionNoReply:
        case kFunctionClock:
            return kClockFrameLength;
        default:
            return 0;
    }
}

// Bytes kept while waiting for a frame to end; more is noise.
constexpr std::size_t kMaxPending = 4096;

}  // namespace

void FrameAssembler::Push(std::span<const std::uint8_t> bytes, TimePoint arrived) {
    if (bytes.empty()) return;
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    // One time for each byte keeps both lists equally long, so a frame that came in pieces still
    // carries the arrival time of its first byte.
    times_.insert(times_.end(), bytes.size(), arrived);
    last_ = arrived;
    if (bytes_.size() > kMaxPending) DropFront(bytes_.size() - kMaxPending);
}

void FrameAssembler::DropFront(std::size_t count) {
    count = std::min(count, bytes_.size());
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
    times_.erase(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(count));
    dropped_ += static_cast<int>(count);
}

// Gives one frame per call, so call it until it returns nothing. For a stray 0xFF before a
// six-byte block request, start 0 sees no known function, start 1 finds the valid frame, and the
// stray byte is dropped.
std::optional<FrameAssembler::Frame> FrameAssembler::Next(bool silence) {
    // A view of bytes_, not to be read once DropFront has shifted them.
    const std::span<const std::uint8_t> all(bytes_);
    for (std::size_t start = 0; start + 1 < all.size(); ++start) {
        const std::size_t length = KnownLength(all[start + 1]);
        // Goes on instead of waiting, since noise can look like the start of a frame and hide a
        // complete one behind it.
        if (length == 0 || start + length > all.size()) continue;
        if (!CrcValid(all.subspan(start, length))) continue;
        DropFront(start);
        Frame frame{{bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(length)},
                    times_.front()};
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(length));
        times_.erase(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(length));
        return frame;
    }
    // Without a silence the bytes stay, as the rest of a frame may still come.
    if (!silence || bytes_.empty()) return std::nullopt;
    // The line fell silent: the longest CRC-valid tail is the frame.
    for (std::size_t start = 0; start + kMinFrame <= all.size(); ++start) {
        if (!CrcValid(all.subspan(start))) continue;
        DropFront(start);
        Frame frame{bytes_, times_.front()};
        bytes_.clear();
        times_.clear();
        return frame;
    }
    // Nothing valid came before the silence, so it all counts as dropped and cannot spoil the next
    // frame.
    DropFront(bytes_.size());
    return std::nullopt;
}

}  // namespace sim
