// A holder of one reference to a reference-counted handle of the platform's
// media and value interfaces. Copying retains, moving hands the reference
// over, destruction and overwriting release.
#pragma once

#include <utility>

namespace zuv::cpp_utils {

// Retain and release of a handle type: specialised next to each handle type
// that is held in a CFSharedPtr (see CFTypes.h).
template <typename Ref> struct CFTraits;

template <typename Ref> class CFSharedPtr {
  public:
    CFSharedPtr() = default;
    CFSharedPtr(std::nullptr_t) {} // NOLINT
    // Retains the reference.
    explicit CFSharedPtr(Ref ref) : ref_(ref) {
        if (ref_) CFTraits<Ref>::retain(ref_);
    }
    CFSharedPtr(const CFSharedPtr &other) : CFSharedPtr(other.ref_) {}
    CFSharedPtr(CFSharedPtr &&other) noexcept : ref_(std::exchange(other.ref_, nullptr)) {}
    ~CFSharedPtr() { reset(); }

    CFSharedPtr &operator=(const CFSharedPtr &other) {
        if (this != &other) CFSharedPtr(other).swap(*this);
        return *this;
    }
    CFSharedPtr &operator=(CFSharedPtr &&other) noexcept {
        if (this != &other) {
            reset();
            ref_ = std::exchange(other.ref_, nullptr);
        }
        return *this;
    }

    // Takes over a reference the caller owns, without retaining it again.
    static CFSharedPtr adopt(Ref ref) {
        CFSharedPtr holder;
        holder.ref_ = ref;
        return holder;
    }

    void reset() {
        if (ref_) CFTraits<Ref>::release(std::exchange(ref_, nullptr));
    }
    // Hands the reference to the caller, leaving the holder null.
    Ref release() { return std::exchange(ref_, nullptr); }
    void swap(CFSharedPtr &other) noexcept { std::swap(ref_, other.ref_); }

    Ref get() const { return ref_; }
    explicit operator bool() const { return ref_ != nullptr; }

  private:
    Ref ref_ = nullptr;
};

// Wraps a reference the caller already owns (the result of a create or copy function).
template <typename Ref> CFSharedPtr<Ref> make_cfshared_and_release(Ref ref) {
    return CFSharedPtr<Ref>::adopt(ref);
}

} // namespace zuv::cpp_utils
