#include "imagefile/image_checks.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "imagefile/reasons.h"

namespace {

// The text without comments, following the toolkit's reader: quotes (double
// or single, a backslash escaping them) hide comment marks, and the character
// right after a comment is kept without being looked at.
bool StripComments(const std::string& in, std::string& out, wxString& reason)
{
    out.clear();
    out.reserve(in.size());
    std::size_t r = 0;
    while (r < in.size()) {
        const char c = in[r];
        if (c == '"' || c == '\'') {
            out.push_back(in[r++]);
            while (r < in.size() && !(in[r] == c && out.back() != '\\'))
                out.push_back(in[r++]);
            if (r == in.size())
                return true;  // the reader stops looking for comments here
            out.push_back(in[r++]);
            continue;
        }
        if (c == '/' && r + 1 < in.size() && in[r + 1] == '*') {
            const std::size_t end = in.find("*/", r + 2);
            if (end == std::string::npos) {
                reason = "the XPM text ends inside a comment";
                return false;
            }
            r = end + 2;
            if (r < in.size())
                out.push_back(in[r++]);
            continue;
        }
        out.push_back(in[r++]);
    }
    return true;
}

// The contents of the quoted strings, split into lines as the reader splits them.
bool QuotedLines(const std::string& text, std::vector<std::string>& lines, wxString& reason)
{
    std::string joined;
    for (std::size_t p = 0; p < text.size(); ++p) {
        if (text[p] != '"')
            continue;
        const std::size_t q = text.find('"', p + 1);
        if (q == std::string::npos) {
            reason = "the XPM text ends inside a string";
            return false;
        }
        joined.append(text, p + 1, q - p - 1);
        joined.push_back('\n');
        p = q;
    }
    lines.clear();
    std::size_t start = 0;
    for (std::size_t nl; (nl = joined.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.emplace_back(joined, start, nl - start);
    return true;
}

bool PlainAscii(const std::string& line)
{
    for (const unsigned char c : line) {
        if ((c < 0x20 && c != '\t') || c > 0x7E)
            return false;
    }
    return true;
}

}  // namespace

bool RewriteXpm(const unsigned char* data, std::size_t size, std::string& plain,
                std::uint64_t& pixels, wxString& reason)
{
    // The reader treats its buffer as a C string: a zero byte ends the text.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::min(text.size(), text.find('\0')));

    std::string stripped;
    std::vector<std::string> lines;
    if (!StripComments(text, stripped, reason) || !QuotedLines(stripped, lines, reason))
        return false;
    if (lines.empty()) {
        reason = kCutShort;
        return false;
    }
    unsigned width, height, colours, charsPerPixel;
    if (std::sscanf(lines[0].c_str(), "%u %u %u %u", &width, &height, &colours, &charsPerPixel)
            != 4
        || width == 0 || height == 0 || colours == 0 || charsPerPixel >= 64) {
        reason = "the XPM header is damaged";
        return false;
    }
    if (!CheckPixelCount(width, height, reason))
        return false;
    pixels = std::uint64_t(width) * height;
    const std::uint64_t needed = 1 + std::uint64_t(colours) + height;
    if (lines.size() < needed) {
        reason = kCutShort;
        return false;
    }
    lines.resize(std::size_t(needed));

    std::set<std::string> keys;
    for (std::size_t i = 1; i <= colours; ++i) {
        // Two colours with one key leave the toolkit's palette partly unset.
        if (!keys.insert(lines[i].substr(0, charsPerPixel)).second) {
            reason = "the XPM defines a colour twice";
            return false;
        }
    }
    const std::uint64_t rowLength = std::uint64_t(width) * charsPerPixel;
    for (std::size_t i = 1 + colours; i < lines.size(); ++i) {
        // The toolkit compares in 32 bits, where this product can wrap.
        if (lines[i].size() < rowLength) {
            reason = "a row of the XPM is shorter than the image is wide";
            return false;
        }
    }
    // The reader moves each string to the front of its buffer with strncpy;
    // blank space ahead of the strings as long as the longest keeps the
    // source and destination of every copy apart.
    std::size_t longest = 0;
    for (const std::string& line : lines)
        longest = std::max(longest, line.size());
    plain = "/* XPM */\n";
    plain.append(longest, ' ');
    plain += '\n';
    for (const std::string& line : lines) {
        // Keys become strings through the locale, and a backslash before a
        // closing quote would hide it from the comment scan.
        if (!PlainAscii(line) || (!line.empty() && line.back() == '\\')) {
            reason = "the XPM holds characters it may not";
            return false;
        }
        plain += '"';
        plain += line;
        plain += "\"\n";
    }
    return true;
}
