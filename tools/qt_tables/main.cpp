// castorel_qt_tables: writes, at build time, the Unicode and locale data that the programs
// take from Qt, as C++ tables, so that the command line needs no Qt when it runs.
//
//   castorel_qt_tables unicode FILE.cpp   case folding and canonical decompositions
//   castorel_qt_tables dates FILE.cpp     each locale's short date format and names
#include <QDate>
#include <QLocale>
#include <QSet>
#include <QString>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

// A C++ string literal of UTF-8 bytes, every byte outside printable ASCII escaped (octal, so
// that no following digit joins the escape).
std::string Literal(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::string literal = "\"";
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != '?') {
            literal += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", byte);
            literal += escape;
        }
    }
    return literal + "\"";
}

void WriteUnicode(std::ostream& out) {
    out << "// Written by castorel_qt_tables from Qt " << qVersion() << "; do not edit.\n"
        << "#include \"unicode_tables.h\"\n\nnamespace jetwrite {\n\n"
        << "const CaseFolding kCaseFoldings[] = {\n";
    std::size_t foldings = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QString text = QString::fromUcs4(&c, 1);
        const QString folded = text.toCaseFolded();
        if (folded != text) {
            out << "    {0x" << std::hex << static_cast<unsigned>(c) << std::dec << ", "
                << Literal(folded) << "},\n";
            ++foldings;
        }
    }
    out << "};\nconst std::size_t kCaseFoldingCount = " << foldings << ";\n\n"
        << "const Decomposition kDecompositions[] = {\n";
    std::size_t decompositions = 0;
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QString decomposed =
            QString(QChar(static_cast<char16_t>(c))).normalized(QString::NormalizationForm_D);
        // Only those whose base is ASCII: no other base has a sort code.
        if (decomposed.size() > 1 && decomposed.at(0).unicode() < 0x80) {
            out << "    {0x" << std::hex << static_cast<unsigned>(c) << ", 0x"
                << unsigned{decomposed.at(0).unicode()} << ", 0x"
                << unsigned{decomposed.at(1).unicode()} << std::dec << "},\n";
            ++decompositions;
        }
    }
    out << "};\nconst std::size_t kDecompositionCount = " << decompositions
        << ";\n\n} // namespace jetwrite\n";
}

// The names under which a locale is looked up: what the environment may say.
std::set<QString> LookupNames() {
    std::set<QString> names{"C", "POSIX"};
    for (const QLocale& locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript,
                                                          QLocale::AnyTerritory)) {
        names.insert(locale.name());
        names.insert(QLocale::languageToCode(locale.language()));
        QString bcp47 = locale.bcp47Name();
        names.insert(bcp47.replace('-', '_'));
    }
    return names;
}

// The texts of the date tables, each ended by a NUL and written once: the tables hold
// offsets into them.
class TextPool {
public:
    TextPool() { Offset(QString()); }
    unsigned Offset(const QString& text) {
        const std::string bytes = text.toStdString();
        const auto [found, added] = offsets_.try_emplace(bytes, size_);
        if (added) {
            literal_ += "    " + Literal(text + QChar(u'\0')) + "\n";
            size_ += static_cast<unsigned>(bytes.size()) + 1;
        }
        return found->second;
    }
    const std::string& Text() const { return literal_; }

private:
    std::map<std::string, unsigned> offsets_;
    std::string literal_;
    unsigned size_ = 0;
};

void WriteDates(std::ostream& out) {
    TextPool pool;
    std::ostringstream table;
    std::size_t count = 0;
    const auto text = [&](const QString& value) {
        return "{" + std::to_string(pool.Offset(value)) + "}, ";
    };
    for (const QString& name : LookupNames()) {
        const QLocale locale(name);
        const QString format = locale.dateFormat(QLocale::ShortFormat);
        const bool monthNames = format.contains("MMM");
        const bool dayNames = format.contains("ddd");
        table << "    {" << text(name) << text(format) << "0x" << std::hex
              << static_cast<unsigned>(locale.zeroDigit().toUcs4().value(0, U'0')) << std::dec
              << ",\n     {";
        for (int month = 1; month <= 12; ++month)
            table << text(monthNames ? locale.monthName(month, QLocale::ShortFormat) : QString());
        table << "},\n     {";
        for (int month = 1; month <= 12; ++month)
            table << text(monthNames ? locale.monthName(month, QLocale::LongFormat) : QString());
        table << "},\n     {";
        for (int day = 1; day <= 7; ++day)
            table << text(dayNames ? locale.dayName(day, QLocale::ShortFormat) : QString());
        table << "},\n     {";
        for (int day = 1; day <= 7; ++day)
            table << text(dayNames ? locale.dayName(day, QLocale::LongFormat) : QString());
        table << "}},\n";
        ++count;
    }
    out << "// Written by castorel_qt_tables from Qt " << qVersion() << "; do not edit.\n"
        << "#include \"vbgen/date_formats.h\"\n\nnamespace vbgen::detail {\n\n"
        << "const char kLocaleDateText[] =\n"
        << pool.Text() << "    ;\n\n"
        << "const LocaleDates kLocaleDates[] = {\n"
        << table.str() << "};\nconst std::size_t kLocaleDateCount = " << count
        << ";\n\n} // namespace vbgen::detail\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: castorel_qt_tables unicode|dates FILE.cpp\n";
        return 2;
    }
    std::ostringstream text;
    const std::string what = argv[1];
    if (what == "unicode") {
        WriteUnicode(text);
    } else if (what == "dates") {
        WriteDates(text);
    } else {
        std::cerr << "castorel_qt_tables: unknown table '" << what << "'\n";
        return 2;
    }
    std::ofstream file(argv[2], std::ios::binary);
    file << text.str();
    file.close();
    if (!file) {
        std::cerr << "castorel_qt_tables: cannot write '" << argv[2] << "'\n";
        return 1;
    }
    return 0;
}
