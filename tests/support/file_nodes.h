#pragma once

// The things other than a regular file that may stand where an archive
// file is expected, made for real on disk, and the table of them that the
// commands' "only a regular file" cases run over. POSIX only.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

enum class NodeKind {
    Regular,
    Fifo,
    Socket,
    Folder,
    SymlinkToNull,
    SymlinkToFull,
    SymlinkToRegular,
};

// Makes one at `path` (a symbolic link to a regular file points at a new
// file `path` + ".target" holding `content`); false when it cannot.
bool MakeNode(NodeKind kind, const std::string& path, const std::vector<std::uint8_t>& content);
// True when `path` (not followed) is still of that kind.
bool IsNodeOfKind(NodeKind kind, const std::string& path);

struct NodeCase {
    const char* name;
    NodeKind kind;
};

inline void PrintTo(const NodeCase& c, std::ostream* os) { *os << c.name; }

// Every kind but the regular file, named for the test list:
// INSTANTIATE_TEST_SUITE_P(Kinds, Suite, ::testing::ValuesIn(kNodeCases), NodeCaseName).
inline constexpr NodeCase kNodeCases[] = {
    {"Fifo", NodeKind::Fifo},
    {"Socket", NodeKind::Socket},
    {"Folder", NodeKind::Folder},
    {"SymlinkToNullDevice", NodeKind::SymlinkToNull},
    {"SymlinkToFullDevice", NodeKind::SymlinkToFull},
    {"SymlinkToRegularFile", NodeKind::SymlinkToRegular},
};

struct NodeCaseName {
    template <class Info>
    std::string operator()(const Info& info) const {
        return info.param.name;
    }
};
