#pragma once
// The transport's log of the last received frames, oldest first. Each frame is kept as its raw
// record ("RX : " and the frame's bytes as they arrived); its text (the prefix, then a blank and
// two hexadecimal digits per byte, with line breaks) is made only when it is read, so that the
// receive path never formats frames that no error login file or debug line will show.
#include "tn6200/export.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace tn6200 {

// The text of one raw record: its first five bytes as characters, then " XX" for each further
// byte, and "\r\n" after every byte whose index is a multiple of 15.
TN6200_API std::string FrameRecordText(const std::uint8_t* record, int length);

class TN6200_API FrameLog {
public:
    static constexpr std::size_t kCapacity = 20;

    // Reads the frames' texts, oldest first.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string;

        const_iterator(const FrameLog* log, std::size_t i) : log_(log), i_(i) {}
        std::string operator*() const { return (*log_)[i_]; }
        const_iterator& operator++()
        {
            ++i_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++i_;
            return old;
        }
        bool operator==(const const_iterator& o) const { return log_ == o.log_ && i_ == o.i_; }
        bool operator!=(const const_iterator& o) const { return !(*this == o); }

    private:
        const FrameLog* log_;
        std::size_t i_;
    };

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The text of the i-th frame (0 the oldest); empty outside the log.
    std::string operator[](std::size_t i) const;
    std::string front() const { return (*this)[0]; }
    std::string back() const { return count_ == 0 ? std::string() : (*this)[count_ - 1]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, count_); }
    // The raw record of the i-th frame (0 the oldest); empty outside the log.
    const std::vector<std::uint8_t>& Record(std::size_t i) const;
    // Every frame's text, oldest first (what the error login file lists).
    std::vector<std::string> Texts() const;
    operator std::vector<std::string>() const { return Texts(); }

    // Keeps a raw record as the newest frame; at capacity the oldest goes.
    void Add(const std::uint8_t* record, std::size_t length);
    void clear()
    {
        head_ = 0;
        count_ = 0;
    }

private:
    std::size_t Slot(std::size_t i) const { return (head_ + i) % kCapacity; }

    // A ring of records: their buffers are kept, so that logging a frame allocates nothing
    // once the ring is full.
    std::vector<std::vector<std::uint8_t>> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

} // namespace tn6200
