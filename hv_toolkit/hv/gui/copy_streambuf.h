#pragma once
// The stream buffer the application log puts into std::cout and std::cerr:
// text still reaches the console, and a copy goes into the log's capture.
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

// Collects up to `put_area_size` characters and passes them on (to the
// console and to the copy) at every flush of the stream, or when one more
// character arrives at a full buffer, so a long write arrives in pieces of at
// most put_area_size + 1 characters. The console streams are written from any
// thread: every step runs under `lock`, which the log also holds while it
// empties the copy.
template <class Char, class Traits = std::char_traits<Char>>
class copy_streambuf : public std::basic_streambuf<Char, Traits> {
public:
    using int_type = typename Traits::int_type;
    static constexpr std::size_t put_area_size = 1022;

    copy_streambuf(
        std::basic_ostream<Char, Traits>& target_, std::basic_ostream<Char, Traits>& copy_, std::mutex& lock_)
        : saved_buffer(target_.rdbuf())
        , target(&target_)
        , copy(&copy_)
        , lock(&lock_)
    {
        buffer.reserve(put_area_size + 1);
        target->rdbuf(this);
    }

    // Passes on the text still waiting here, then gives the stream its own
    // buffer back.
    ~copy_streambuf() override
    {
        {
            std::lock_guard<std::mutex> guard(*lock);
            pass_on();
        }
        target->rdbuf(saved_buffer);
    }

    copy_streambuf(copy_streambuf const&) = delete;
    copy_streambuf& operator=(copy_streambuf const&) = delete;

protected:
    int sync() override
    {
        std::lock_guard<std::mutex> guard(*lock);
        pass_on();
        return 0;
    }

    int_type overflow(int_type c) override
    {
        if (Traits::eq_int_type(c, Traits::eof()))
            return sync() == 0 ? Traits::not_eof(c) : Traits::eof();
        std::lock_guard<std::mutex> guard(*lock);
        put(Traits::to_char_type(c));
        return c;
    }

    std::streamsize xsputn(Char const* text, std::streamsize count) override
    {
        std::lock_guard<std::mutex> guard(*lock);
        for (std::streamsize i = 0; i < count; ++i)
            put(text[i]);
        return count;
    }

private:
    void put(Char c)
    {
        buffer.push_back(c);
        if (buffer.size() > put_area_size)
            pass_on();
    }

    // Straight into the console's own buffer: the stream object itself is
    // left alone, since other threads may be writing through it.
    void pass_on()
    {
        if (buffer.empty())
            return;
        copy->write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        saved_buffer->sputn(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        saved_buffer->pubsync();
        buffer.clear();
    }

    std::basic_string<Char, Traits> buffer;
    std::basic_streambuf<Char, Traits>* saved_buffer;
    std::basic_ostream<Char, Traits>* target;
    std::basic_ostream<Char, Traits>* copy;
    std::mutex* lock;
};
