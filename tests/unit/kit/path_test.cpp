// DOS paths on Linux: separators and drive prefixes, names found without regard to case one
// component at a time, and the current directory in the form kept for the return at exit.

#include <climits>
#include <string>
#include <vector>

#include "kit/path.h"
#include "tests/unit/dropfile_fixture.h"

namespace {

using PathTest = DropFileTest;

TEST(DosToNative, SeparatorsAndDrive) {
    // Only a letter before the colon counts as a drive, so "1:\x" keeps its prefix and just has
    // its separator changed. A bare "C:" becomes "." because nothing would be left, while an empty
    // name stays empty.
    struct Case {
        const char* dos;
        const char* native;
    };
    const Case cases[] = {
        {"D:\\DOORS\\NODE1", "/DOORS/NODE1"}, {"QMENU.ANS", "QMENU.ANS"}, {"c:qmenu.ans", "qmenu.ans"},
        {"C:", "."},                          {"C:\\", "/"},              {"sub\\dir/file", "sub/dir/file"},
        {"/home/bbs", "/home/bbs"},           {"", ""},                   {"1:\\x", "1:/x"},
    };
    for (const Case& c : cases) {
        char out[64];
        kit::dos_to_native(c.dos, out, sizeof out);
        EXPECT_STREQ(out, c.native) << c.dos;
    }
    // The full result "/ABCDEF" needs 8 bytes. Four hold three characters and the closing NUL, so
    // dos_to_native does cut, unlike resolve_path below.
    char tiny[4];
    kit::dos_to_native("C:\\ABCDEF", tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "/AB");
}

TEST_F(PathTest, ResolvesEachMissingComponentWithoutRegardToCase) {
    // The names on disk mix their cases, so the cases below match only if each directory on the
    // way is looked up by itself.
    write_file(scratch / "Doors" / "Node1" / "qmenu.ans", "menu");
    const std::string base = scratch.string();
    // The result is found or not, but the path is written either way, so a name yet to be created
    // can still be used.
    struct Case {
        std::string dos;
        bool found;
        std::string native;
    };
    const Case cases[] = {
        {base + "\\DOORS\\NODE1\\QMENU.ANS", true, base + "/Doors/Node1/qmenu.ans"},
        {"C:" + base + "/doors/NODE1/QMenu.Ans", true, base + "/Doors/Node1/qmenu.ans"},
        {base + "/Doors/Node1/qmenu.ans", true, base + "/Doors/Node1/qmenu.ans"},
        {"..\\DOORS\\node1", true, "../Doors/Node1"},
        // Missing: the part that exists is resolved, the rest kept as written.
        {base + "\\DOORS\\NODE1\\QLOGO.ANS", false, base + "/Doors/Node1/QLOGO.ANS"},
        {base + "\\NONE\\NODE1\\QMENU.ANS", false, base + "/NONE/NODE1/QMENU.ANS"},
    };
    for (const Case& c : cases) {
        char out[512];
        EXPECT_EQ(kit::resolve_path(c.dos.c_str(), out, sizeof out), c.found) << c.dos;
        EXPECT_EQ(std::string(out), c.native) << c.dos;
    }
    // Far too short for the scratch path, so the call must fail and leave an empty string.
    char tiny[8];
    EXPECT_FALSE(kit::resolve_path((base + "\\DOORS").c_str(), tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "") << "a cut path is never given";
}

// A path that does not fit is refused, never cut: cut, QMENU.ANSI would open QMENU.ANS.
TEST_F(PathTest, APathThatDoesNotFitOpensNothing) {
    write_file(scratch / "cwd" / "QMENU.ANS", "menu");
    std::string dots;
    // Each ".\" names the same directory and adds two characters: 2043 of them make 4086, and the
    // nine of QMENU.ANS bring it to 4095. With the NUL that is PATH_MAX exactly.
    for (int i = 0; i < 2043; ++i) dots += ".\\";
    const std::string fits = dots + "QMENU.ANS";  // 4095 characters: the longest path there is
    const std::string too_long = dots + "QMENU.ANSI";
    ASSERT_EQ(fits.size() + 1, static_cast<std::size_t>(PATH_MAX));

    std::FILE* f = kit::fopen_dos(fits.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    if (f) std::fclose(f);
    // The writing modes matter as much as reading: on a cut name, "wb" would empty the existing
    // QMENU.ANS.
    for (const char* mode : {"rb", "wb", "r+b"}) {
        SCOPED_TRACE(mode);
        f = kit::fopen_dos(too_long.c_str(), mode);
        EXPECT_EQ(f, nullptr);
        if (f) std::fclose(f);
    }
    // Twice PATH_MAX, so the refusal comes from the path's own length and not from a small buffer.
    // The fill of x shows that the empty string was really written.
    std::vector<char> out(2 * PATH_MAX, 'x');
    EXPECT_FALSE(kit::resolve_path(too_long.c_str(), out.data(), out.size()));
    EXPECT_STREQ(out.data(), "");
    // Half the buffer is PATH_MAX bytes, one short of the 4096 characters and their NUL, and the
    // return value says that the name did not fit.
    EXPECT_FALSE(kit::dos_to_native(too_long.c_str(), out.data(), out.size() / 2));
}

TEST_F(PathTest, ExactNameBeforeOtherCases) {
    // Both spellings exist side by side, so a search that took the first match in any case could
    // open the wrong one; the contents tell which was opened.
    write_file(scratch / "cwd" / "QMENU.ANS", "upper");
    write_file(scratch / "cwd" / "qmenu.ans", "lower");
    std::FILE* f = kit::fopen_dos("QMENU.ANS", "rb");
    ASSERT_NE(f, nullptr);
    // Zeroed and longer than the five bytes read, so the text is always terminated.
    char buf[8] = {};
    std::fread(buf, 1, 5, f);
    std::fclose(f);
    EXPECT_STREQ(buf, "upper");
}

TEST_F(PathTest, FopenDosReadsAndCreates) {
    write_file(scratch / "Data" / "quipwall.dat", "wall");
    std::FILE* f = kit::fopen_dos("C:..\\DATA\\QUIPWALL.DAT", "rb");
    // The drive is dropped, ".." is taken as it is, then DATA finds Data and QUIPWALL.DAT finds
    // quipwall.dat.
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // A new file goes into the directory found, under its name as written.
    f = kit::fopen_dos("..\\DATA\\NEW.DAT", "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(fs::exists(scratch / "Data" / "NEW.DAT"));
    EXPECT_EQ(kit::fopen_dos("..\\NONE\\X.DAT", "rb"), nullptr);
}

TEST_F(PathTest, DirectoriesAndTheCurrentOne) {
    fs::create_directories(scratch / "Doors" / "QuipWall");
    write_file(scratch / "Doors" / "file", "");
    EXPECT_TRUE(kit::is_directory("..\\DOORS\\QUIPWALL"));
    // The name does match an entry, in another case, but that entry is an ordinary file.
    EXPECT_FALSE(kit::is_directory("..\\DOORS\\FILE"));
    EXPECT_FALSE(kit::is_directory("..\\NONE"));

    char start[512];
    ASSERT_TRUE(kit::current_dir(start, sizeof start));
    // The current directory is given as a native path with "C:" in front, a form that change_dir
    // accepts again.
    EXPECT_EQ(std::string(start), "C:" + fs::current_path().string());
    ASSERT_TRUE(kit::change_dir("D:..\\doors\\quipwall"));
    // canonical resolves symbolic links, as the system does when it reports the current directory,
    // so a linked temporary directory does not upset the comparison.
    EXPECT_EQ(fs::current_path(), fs::canonical(scratch / "Doors" / "QuipWall"));
    // What current_dir gave is taken back.
    ASSERT_TRUE(kit::change_dir(start));
    EXPECT_EQ(fs::current_path(), fs::canonical(scratch / "cwd"));
    EXPECT_FALSE(kit::change_dir("..\\NONE"));
    EXPECT_FALSE(kit::change_dir(""));

    char tiny[4];
    EXPECT_FALSE(kit::current_dir(tiny, sizeof tiny));
    // As with resolve_path, a buffer that is too small gets an empty string and not part of a
    // path.
    EXPECT_STREQ(tiny, "");
}

}  // namespace
