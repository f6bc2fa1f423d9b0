// The hvlut document of hv::lut_rgba_variable: the toolkit's own JSON file
// format for one LUT.
#include "hv/core/json.h"
#include "hv/core/timer.h"
#include "hv/io/atomic_file.h"
#include "hv/io/regular_file.h"
#include "hv/lut/lut_rgba_variable.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QUuid>
#include <cmath>
#include <cstring>
#include <iostream>

namespace hv {

namespace {

constexpr uint32_t full_edge = 256;
constexpr uint32_t full_words = 4096 * 4096;
// Above this edge the node count edge^3 no longer fits the 64-bit arithmetic
// that compares it with the document; no real document comes near it.
constexpr int64_t largest_edge = 1 << 20;

std::string utf8(QString const& text) { return text.toUtf8().toStdString(); }

bool is_number(json::value const& v)
{
    return v.kind == json::value_type::floating || v.kind == json::value_type::integer;
}

float number_of(json::value const& v)
{
    return v.kind == json::value_type::floating ? float(v.floating_value) : float(v.integer_value);
}

// JSON has no text for NaN or infinity; a number too large for a float
// (hundreds of digits) reads as infinity and is no node value either.
bool is_node_value(json::value const& v) { return is_number(v) && std::isfinite(number_of(v)); }

// The nodes of a "values" array: exactly edge^3 elements, each an array of
// four numbers in node storage order (blue, green, red, alpha).
bool nodes_from_values(json::value const& values, uint64_t count, std::vector<lut_rgba_variable::color>& nodes)
{
    if (values.kind != json::value_type::array || values.elements.size() != count)
        return false;
    nodes.clear();
    nodes.reserve(count);
    for (json::value const& element : values.elements) {
        if (element.kind != json::value_type::array || element.elements.size() != 4)
            return false;
        for (json::value const& number : element.elements)
            if (!is_node_value(number))
                return false;
        nodes.emplace_back(number_of(element.elements[0]), number_of(element.elements[1]),
            number_of(element.elements[2]), number_of(element.elements[3]));
    }
    return true;
}

// The full table of an edge-256 document: a 4096 x 4096 ARGB32 PNG in Base64,
// word L = r * 65536 + g * 256 + b. The nodes are made from it so that the
// LUT can be sampled like any other.
bool table_from_values_full(json::value const& text, lut_cache& cache, std::vector<lut_rgba_variable::color>& nodes)
{
    if (text.kind != json::value_type::string)
        return false;
    QByteArray const png = QByteArray::fromBase64(QByteArray::fromStdString(text.string_value));
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    // The size is read from the PNG's header first: a few kilobytes can state
    // a picture of gigabytes, which must not be decoded to be refused.
    QImageReader reader(&buffer, "png");
    if (reader.size() != QSize(4096, 4096))
        return false;
    QImage const image = reader.read();
    if (image.width() != 4096 || image.height() != 4096 || image.format() != QImage::Format_ARGB32)
        return false;
    lut_cache table(full_words);
    for (int y = 0; y < 4096; ++y)
        std::memcpy(table.data() + size_t(y) * 4096, image.constScanLine(y), 4096 * 4);
    nodes.assign(full_words, lut_rgba_variable::color());
    for (uint32_t i = 0; i < full_words; ++i) {
        uint32_t const word = table.data()[i];
        nodes[i] = lut_rgba_variable::color(float(word & 0xFF) / 255.0f, float((word >> 8) & 0xFF) / 255.0f,
            float((word >> 16) & 0xFF) / 255.0f, float(word >> 24) / 255.0f);
    }
    cache = std::move(table);
    return true;
}

} // namespace

bool lut_rgba_variable::save_as_hvlut(
    QString const& path, QString const& document_name, QString const& program_name, QString const& author_name) const
{
    bool const full_table = edge == full_edge && cache.size() == full_words;
    // The reader takes no document with a value that is not a finite number.
    if (!full_table)
        for (color const& c : nodes)
            for (int channel = 0; channel < 4; ++channel)
                if (!std::isfinite(c[channel])) {
                    std::cerr << "Not saving " << path.toStdString()
                              << ": the LUT holds a value that is not a finite number, which the hvlut format "
                                 "cannot carry."
                              << std::endl;
                    return false;
                }
    atomic_file file(path);
    if (!file.open())
        return false;
    timer t("save_as_hvlut", true, 0);

    json::value document = json::make_object(std::string("name"), utf8(document_name), "uuid",
        utf8(QUuid::createUuid().toString()), "title", name, "program_name", utf8(program_name), "author_name",
        utf8(author_name), "edge_length", static_cast<unsigned int>(edge));
    if (full_table) {
        QImage const image(reinterpret_cast<uchar const*>(cache.data()), 4096, 4096, 4096 * 4, QImage::Format_ARGB32);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return false;
        t.mark("values_full create PNG");
        document.insert("values_full", png.toBase64().toStdString());
    } else {
        json::value values;
        values.clear_as_array();
        values.elements.reserve(nodes.size());
        json::value node;
        for (color const& c : nodes) {
            node.clear_as_array();
            node.push_back_values(c[0], c[1], c[2], c[3]);
            values.push_back(node);
        }
        t.mark("values");
        document.insert("values", values);
    }
    std::string const text = document.to_json(true, 0, "%f");
    t.mark("print JSON");
    return file.device().write(text.data(), qint64(text.size())) == qint64(text.size()) && file.commit();
}

bool lut_rgba_variable::load_hvlut(QString path)
{
    QFile file;
    if (!open_regular_file(file, path))
        return false;
    json::value const document = json::interpret(hv::string(file.read(file.size()).toStdString()));
    if (document.kind != json::value_type::object)
        return false;

    std::string title = name;
    int64_t document_edge = 1;
    for (json::value::member const& m : document.members) {
        if (m.first == "title" && m.second.kind == json::value_type::string)
            title = m.second.string_value;
        else if (m.first == "edge_length")
            document_edge = m.second.kind == json::value_type::integer ? m.second.integer_value : 1;
    }
    if (document_edge < 2 || document_edge > largest_edge)
        return false;
    uint64_t const count = uint64_t(document_edge) * uint64_t(document_edge) * uint64_t(document_edge);

    std::vector<color> read_nodes;
    lut_cache read_cache;
    bool complete = false;
    if (document_edge == full_edge)
        for (json::value::member const& m : document.members)
            if (m.first == "values_full" && table_from_values_full(m.second, read_cache, read_nodes)) {
                complete = true;
                break;
            }
    if (!complete)
        for (json::value::member const& m : document.members)
            if (m.first == "values" && nodes_from_values(m.second, count, read_nodes)) {
                complete = true;
                break;
            }
    if (!complete)
        return false;

    edge = uint32_t(document_edge);
    nodes.swap(read_nodes);
    name = std::move(title);
    if (!read_cache.empty())
        cache = std::move(read_cache);
    return true;
}

} // namespace hv
