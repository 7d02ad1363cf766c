#include "cli/shard.h"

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

std::uint64_t ShardHashOfBytes(const std::string& bytes, std::size_t from)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 0x100000001b3u;
    }
    return hash;
}
