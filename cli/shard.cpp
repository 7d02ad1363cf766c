#include "cli/shard.h"

#include "imagefile/byte_exact_conv.h"


namespace {
bool ParseCount(const wxString& digits, unsigned long& value)
{
    // ToULong alone would take a sign or leading blanks.
    if (digits.empty() || digits.length() > 9)
        return false;
    for (const wxUniChar c : digits)
        if (c < '0' || c > '9')
            return false;
    return digits.ToULong(&value);
}
}  // namespace

bool ParseShard(const wxString& text, Shard& shard)
{
    Shard parsed;
    if (!ParseCount(text.BeforeFirst('/'), parsed.index) ||
        !ParseCount(text.AfterFirst('/'), parsed.count))
        return false;
    if (parsed.index < 1 || parsed.index > parsed.count)
        return false;
    shard = parsed;
    return true;
}

std::uint64_t ShardHash(const wxString& templatePath)
{
    return ShardHashOfName(templatePath.AfterLast('/'));
}

std::uint64_t ShardHashOfName(const wxString& resultName, std::size_t from)
{
    // The file system's bytes, as the byte-exact conversion makes them,
    // without making them: this runs for every template of every part.
    std::uint64_t hash = 0xcbf29ce484222325u;
    auto add = [&hash](unsigned byte) {
        hash ^= byte & 0xFF;
        hash *= 0x100000001b3u;
    };
    for (std::size_t i = from; i < resultName.length(); ++i) {
        const wxUint32 c = resultName[i].GetValue();
        unsigned char escaped = 0;
        if (ByteExactConv::IsEscapedByte(static_cast<wchar_t>(c), escaped)) {
            add(escaped);
        } else if (c < 0x80) {
            add(c);
        } else if (c < 0x800) {
            add(0xC0 | c >> 6), add(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            add(0xE0 | c >> 12), add(0x80 | (c >> 6 & 0x3F)), add(0x80 | (c & 0x3F));
        } else {
            add(0xF0 | c >> 18), add(0x80 | (c >> 12 & 0x3F)), add(0x80 | (c >> 6 & 0x3F));
            add(0x80 | (c & 0x3F));
        }
    }
    return hash;
}

std::size_t ShardOfName(const wxString& resultName, unsigned long count, std::size_t from)
{
    return std::size_t(ShardHashOfName(resultName, from) % count);
}

wxArrayString TemplatesOfShard(const wxArrayString& templates, const Shard& shard)
{
    wxArrayString part;
    for (const wxString& path : templates)
        if (ShardHash(path) % shard.count == shard.index - 1)
            part.push_back(path);
    return part;
}
