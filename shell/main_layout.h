// The main window's layout on resize: two list columns sharing the client width, the
// index list's bottom on the table list's bottom, the copyright notice centred below.
// All lengths are twips.
#pragma once

namespace shell {

inline constexpr int kMainMinWidth = 4050;
inline constexpr int kMainMinHeight = 3660;

struct MainLayoutInput {
    int clientWidth = 0;
    int clientHeight = 0;
    int margin = 105;  // left edge of Tables
    int listTop = 270; // top of Tables
    int copyrightLeft = 105;
    int copyrightHeight = 240;
    int indexesLabelHeight = 195;
    int lineHeight = 195; // height of "W" in the window's font
};

struct MainLayout {
    int copyrightWidth = 0;
    int columnWidth = 0;  // Tables, Fields, Indexes, TableName, Indexeslabel, SQL
    int rightLeft = 0;    // Fields, TableName, Indexes, Indexeslabel, SQL
    int tablesHeight = 0; // also the SQL label's height
    int fieldsHeight = 0;
    int indexesHeight = 0;
    int indexesTop = 0;
    int indexesLabelTop = 0;
    int copyrightTop = 0;

    bool operator==(const MainLayout&) const = default;
};

MainLayout ComputeMainLayout(const MainLayoutInput& in);

} // namespace shell
