// Prints a Windows version resource (VS_VERSIONINFO, as `wrestool -x --raw --type=16` extracts
// it) one "key=value" a line: the numeric file and product versions from the fixed part, then
// every string of the StringFileInfo tables.
//
//   version-info RESOURCE.bin

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
std::vector<unsigned char> data;

uint16_t word (size_t at) { return at + 1 < data.size() ? (uint16_t) (data[at] | (data[at + 1] << 8)) : 0; }
uint32_t dword (size_t at) { return word (at) | ((uint32_t) word (at + 2) << 16); }
size_t align4 (size_t at) { return (at + 3) & ~(size_t) 3; }

// UTF-16 text up to its terminator (ASCII is all these resources hold); advances `at` past it.
std::string text (size_t& at, size_t end)
{
    std::string s;
    for (; at + 1 < end; at += 2)
    {
        const auto c = word (at);
        if (c == 0) { at += 2; break; }
        s += c < 128 ? (char) c : '?';
    }
    return s;
}

std::string dotted (uint32_t ms, uint32_t ls)
{
    return std::to_string (ms >> 16) + "." + std::to_string (ms & 0xffff) + "." + std::to_string (ls >> 16) + "."
           + std::to_string (ls & 0xffff);
}

// One node: wLength, wValueLength, wType, key, padding, value, padding, children.
void node (size_t at, size_t limit, int depth, const std::string& parent)
{
    const size_t length = word (at);
    const size_t end = std::min (limit, at + length);
    if (length < 6 || end > data.size())
        return;
    const size_t valueLength = word (at + 2);
    const bool isText = word (at + 4) == 1;
    size_t p = at + 6;
    const auto key = text (p, end);
    p = align4 (p);

    if (depth == 0 && key == "VS_VERSION_INFO" && valueLength >= 52 && dword (p) == 0xfeef04bd)
    {
        std::printf ("FileVersion#=%s\n", dotted (dword (p + 8), dword (p + 12)).c_str());
        std::printf ("ProductVersion#=%s\n", dotted (dword (p + 16), dword (p + 20)).c_str());
    }
    if (parent.size() == 8 && isText) // a String inside a language table such as "040904E4"
    {
        size_t v = p;
        std::printf ("%s=%s\n", key.c_str(), text (v, end).c_str());
        return;
    }

    p = align4 (p + (isText ? valueLength * 2 : valueLength));
    while (p + 6 <= end)
    {
        const size_t childLength = word (p);
        if (childLength == 0)
            break;
        node (p, end, depth + 1, key);
        p = align4 (p + childLength);
    }
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: version-info RESOURCE.bin\n");
        return 2;
    }
    std::ifstream in (argv[1], std::ios::binary);
    data.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    if (data.size() < 6)
    {
        std::fprintf (stderr, "version-info: %s holds no version resource\n", argv[1]);
        return 2;
    }
    node (0, data.size(), 0, "");
    return 0;
}
