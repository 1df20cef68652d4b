// Where generated text goes, piece by piece: a generator hands each finished object's text
// to a sink, so that a large output is never held whole unless the caller wants it so.
#pragma once

#include <string>
#include <string_view>

namespace support {

class TextSink {
public:
    virtual ~TextSink() = default;
    // Appends bytes to the output. A sink that cannot take them keeps its failure for the
    // caller to ask about (Failed) and ignores what follows; generators need not check.
    virtual void Write(std::string_view bytes) = 0;
    virtual bool Failed() const { return false; }
};

// Collects the whole output in a string.
class StringSink : public TextSink {
public:
    explicit StringSink(std::string& text) : text_(text) {}
    void Write(std::string_view bytes) override { text_.append(bytes); }

private:
    std::string& text_;
};

} // namespace support
