// Writes the built-in ICC device-link template of hv::icc as C++ source (and,
// on request, as a plain .icc file): an ICC v4 device link, RGB to RGB, whose
// A2B0 tag carries a 17-point 16-bit colour table that the program overwrites
// with the current LUT. The layout is fixed byte for byte because the ICC
// writer and the editor link rely on its offsets:
//   header 0..127, tag table 128..179 (four entries),
//   "desc" at 180 (52 bytes), "cprt" at 232 (110), "pseq" at 344 (116),
//   "A2B0" at 460 (29,796): B curves +32, matrix +68, M curves +116,
//   colour table +152 (values +172), A curves +29,652; 30,256 bytes in all.
// The output depends on nothing but this file, so every build makes the same
// bytes.
#include <QCryptographicHash>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<unsigned char>;

void put_u8(bytes& out, unsigned v) { out.push_back(static_cast<unsigned char>(v)); }

void put_u16(bytes& out, unsigned v)
{
    put_u8(out, (v >> 8) & 0xFF);
    put_u8(out, v & 0xFF);
}

void put_u32(bytes& out, uint32_t v)
{
    put_u16(out, v >> 16);
    put_u16(out, v & 0xFFFF);
}

void put_sig(bytes& out, char const* sig)
{
    for (int i = 0; i < 4; ++i)
        put_u8(out, static_cast<unsigned char>(sig[i]));
}

void pad4(bytes& out)
{
    while (out.size() % 4)
        put_u8(out, 0);
}

void set_u32(bytes& out, size_t at, uint32_t v)
{
    out[at] = static_cast<unsigned char>(v >> 24);
    out[at + 1] = static_cast<unsigned char>(v >> 16);
    out[at + 2] = static_cast<unsigned char>(v >> 8);
    out[at + 3] = static_cast<unsigned char>(v);
}

// One-record multi-localised text; the text is written as given (a
// terminator only where the caller includes one).
bytes mluc(char const* language, char const* country, std::u16string const& text)
{
    bytes t;
    put_sig(t, "mluc");
    put_u32(t, 0);
    put_u32(t, text.empty() && !language ? 0 : 1);
    put_u32(t, 12);
    if (language) {
        put_u8(t, language[0]);
        put_u8(t, language[1]);
        put_u8(t, country[0]);
        put_u8(t, country[1]);
        put_u32(t, static_cast<uint32_t>(text.size() * 2));
        put_u32(t, 28);
        for (char16_t c : text)
            put_u16(t, c);
    }
    return t;
}

bytes empty_mluc() { return mluc(nullptr, nullptr, u""); }

bytes pseq()
{
    bytes t;
    put_sig(t, "pseq");
    put_u32(t, 0);
    put_u32(t, 2);
    for (int entry = 0; entry < 2; ++entry) {
        put_u32(t, 0); // device manufacturer
        put_u32(t, 0); // device model
        put_u32(t, 0); // attributes, 64 bits
        put_u32(t, 0);
        put_u32(t, 0); // technology
        bytes const text = empty_mluc();
        t.insert(t.end(), text.begin(), text.end()); // manufacturer description
        t.insert(t.end(), text.begin(), text.end()); // model description
    }
    return t;
}

void identity_curve(bytes& t)
{
    put_sig(t, "curv");
    put_u32(t, 0);
    put_u32(t, 0);
}

bytes a2b0()
{
    constexpr unsigned grid = 17;
    bytes t;
    put_sig(t, "mAB ");
    put_u32(t, 0);
    put_u8(t, 3); // input channels
    put_u8(t, 3); // output channels
    put_u16(t, 0);
    size_t const offsets = t.size();
    for (int i = 0; i < 5; ++i)
        put_u32(t, 0);

    set_u32(t, offsets + 0, static_cast<uint32_t>(t.size())); // B curves
    for (int c = 0; c < 3; ++c)
        identity_curve(t);

    set_u32(t, offsets + 4, static_cast<uint32_t>(t.size())); // matrix
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            put_u32(t, row == col ? 0x00010000u : 0u);
    for (int c = 0; c < 3; ++c)
        put_u32(t, 0);

    set_u32(t, offsets + 8, static_cast<uint32_t>(t.size())); // M curves
    for (int c = 0; c < 3; ++c)
        identity_curve(t);

    set_u32(t, offsets + 12, static_cast<uint32_t>(t.size())); // colour table
    for (int axis = 0; axis < 16; ++axis)
        put_u8(t, axis < 3 ? grid : 0);
    put_u8(t, 2); // 16-bit values
    put_u8(t, 0);
    put_u8(t, 0);
    put_u8(t, 0);
    auto level = [](unsigned k) { return static_cast<unsigned>((k * 65535u * 2 + (grid - 1)) / (2 * (grid - 1))); };
    for (unsigned r = 0; r < grid; ++r)
        for (unsigned g = 0; g < grid; ++g)
            for (unsigned b = 0; b < grid; ++b) {
                put_u16(t, level(r));
                put_u16(t, level(g));
                put_u16(t, level(b));
            }
    pad4(t);

    set_u32(t, offsets + 16, static_cast<uint32_t>(t.size())); // A curves
    static constexpr unsigned a_curve[grid] = { 0, 4100, 8200, 12300, 16400, 20500, 24600, 28700, 32800, 36899, 40999,
        45099, 49199, 53299, 57399, 61499, 65535 };
    for (int c = 0; c < 3; ++c) {
        put_sig(t, "curv");
        put_u32(t, 0);
        put_u32(t, grid);
        for (unsigned v : a_curve)
            put_u16(t, v);
        pad4(t);
    }
    return t;
}

bytes build_profile()
{
    bytes p;
    put_u32(p, 0); // size, set below
    put_sig(p, "ADBE");
    put_u32(p, 0x04000000);
    put_sig(p, "link");
    put_sig(p, "RGB ");
    put_sig(p, "RGB ");
    for (unsigned v : { 2020u, 3u, 10u, 11u, 3u, 6u })
        put_u16(p, v);
    put_sig(p, "acsp");
    put_u32(p, 0); // primary platform
    put_u32(p, 0); // flags
    put_u32(p, 0); // manufacturer
    put_u32(p, 0); // model
    put_u32(p, 0); // attributes, 64 bits
    put_u32(p, 0);
    put_u32(p, 0); // rendering intent
    put_u32(p, 0x0000F6D6);
    put_u32(p, 0x00010000);
    put_u32(p, 0x0000D32D);
    put_sig(p, "ADBE");
    while (p.size() < 128)
        put_u8(p, 0); // profile ID (set below) and reserved bytes

    struct entry {
        char const* sig;
        bytes data;
    };
    std::vector<entry> const tags = {
        { "desc", mluc("de", "DE", std::u16string(u"neutral.3dl") + char16_t(0)) },
        { "cprt", mluc("en", "US", u"Tonewright device link template, Halvern.") },
        { "pseq", pseq() },
        { "A2B0", a2b0() },
    };

    put_u32(p, static_cast<uint32_t>(tags.size()));
    size_t const table = p.size();
    p.resize(table + 12 * tags.size());
    for (size_t i = 0; i < tags.size(); ++i) {
        size_t const at = table + 12 * i;
        for (int k = 0; k < 4; ++k)
            p[at + k] = static_cast<unsigned char>(tags[i].sig[k]);
        set_u32(p, at + 4, static_cast<uint32_t>(p.size()));
        set_u32(p, at + 8, static_cast<uint32_t>(tags[i].data.size()));
        p.insert(p.end(), tags[i].data.begin(), tags[i].data.end());
        pad4(p);
    }
    set_u32(p, 0, static_cast<uint32_t>(p.size()));

    // ICC profile ID: MD5 over the profile with flags, rendering intent and
    // the ID itself zeroed (they are already zero here).
    QByteArray const digest = QCryptographicHash::hash(
        QByteArray(reinterpret_cast<char const*>(p.data()), static_cast<int>(p.size())), QCryptographicHash::Md5);
    for (int i = 0; i < 16; ++i)
        p[84 + i] = static_cast<unsigned char>(digest[i]);
    return p;
}

bool write_cpp(char const* path, bytes const& p)
{
    std::FILE* f = std::fopen(path, "w");
    if (!f)
        return false;
    std::fprintf(f, "// Generated by tools/make_icc_template.cpp; do not edit.\n");
    std::fprintf(f, "#include \"hv/io/icc_profile.h\"\n\nnamespace hv::icc {\n\n");
    std::fprintf(f, "const unsigned char template_data[%zu] = {", p.size());
    for (size_t i = 0; i < p.size(); ++i)
        std::fprintf(f, "%s%u,", i % 24 ? "" : "\n    ", p[i]);
    std::fprintf(f, "\n};\n\n} // namespace hv::icc\n");
    return std::fclose(f) == 0;
}

bool write_icc(char const* path, bytes const& p)
{
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    bool const ok = std::fwrite(p.data(), 1, p.size(), f) == p.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp [OUTPUT.icc]\n", argv[0]);
        return 2;
    }
    bytes const profile = build_profile();
    if (profile.size() != 30256) {
        std::fprintf(stderr, "template has %zu bytes instead of 30256\n", profile.size());
        return 1;
    }
    if (!write_cpp(argv[1], profile) || (argc == 3 && !write_icc(argv[2], profile))) {
        std::fprintf(stderr, "cannot write the template\n");
        return 1;
    }
    return 0;
}
