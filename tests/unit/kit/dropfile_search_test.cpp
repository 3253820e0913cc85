// Where the drop file is looked for: info_path as a file or a directory, the current directory,
// then RA, QUICK, PCB and BBS; the newest file of the first directory holding one; names in
// any case; DORINFOn.DEF for the node under each of the letter schemes in use.

#include <string>
#include <vector>

#include "kit/dropfile.h"
#include "tests/unit/dropfile_fixture.h"

namespace {

// A DORINFO whose caller's first name tells which file was read.
std::string dorinfo(const char* first) {
    return DropFileTest::lines({"BBS", "Arlo", "Pennick", "COM1", "2400 BAUD,N,8,1", "0", first, "", "", "1", "10",
                                "30", "-1"});
}
std::string door_sys(const char* name) {
    return DropFileTest::lines({"COM1:", "2400", "8", "1", "2400", "Y", "N", "Y", "Y", name, "", "", "", "", "10"});
}

class DropFileSearch : public DropFileTest {
protected:
    // Reads and gives the caller's name, or "(none)".
    static std::string read() { return kit::dropfile_read(nullptr) ? od_control.user_name : "(none)"; }
};

TEST_F(DropFileSearch, InfoPathAsFile) {
    write_file(scratch / "bbs" / "NODE7.DAT", door_sys("By content"));  // a name of no format
    write_file(scratch / "cwd" / "DOOR.SYS", door_sys("Current"));
    set_info_path((scratch / "bbs" / "NODE7.DAT").string());
    EXPECT_EQ(read(), "By content");
    // The named file is read even when another of the directory is newer.
    write_file(scratch / "bbs" / "DORINFO1.DEF", dorinfo("Named"));
    write_file(scratch / "bbs" / "DOOR.SYS", door_sys("Newer"));
    age(scratch / "bbs" / "DOOR.SYS", 60);
    set_info_path((scratch / "bbs" / "DORINFO1.DEF").string());
    EXPECT_EQ(read(), "Named");
    // A named file that is no drop file is not swapped for another one.
    write_file(scratch / "bbs" / "JUNK.DAT", "\x01\x02\x03");
    set_info_path((scratch / "bbs" / "JUNK.DAT").string());
    EXPECT_EQ(read(), "(none)");
}

TEST_F(DropFileSearch, InfoPathAsDosPathWithDriveBackslashesAndOtherCase) {
    write_file(scratch / "Doors" / "Node1" / "Door.Sys", door_sys("Maximus style"));
    std::string dos = "D:" + (scratch / "DOORS" / "NODE1").string();
    for (char& c : dos)
        if (c == '/') c = '\\';
    set_info_path(dos);
    EXPECT_EQ(read(), "Maximus style");
    set_info_path(dos + "\\DOOR.SYS");
    EXPECT_EQ(read(), "Maximus style");
}

TEST_F(DropFileSearch, PlacesInOrder) {
    // Each step removes the file of the place that won before.
    const fs::path info = scratch / "info", cwd = scratch / "cwd";
    const fs::path quick = scratch / "quick", pcb = scratch / "pcb", bbs = scratch / "bbs";
    write_file(info / "DORINFO1.DEF", dorinfo("Info"));
    write_file(cwd / "DORINFO1.DEF", dorinfo("Current"));
    write_file(quick / "DORINFO1.DEF", dorinfo("Quick"));
    write_file(pcb / "DORINFO1.DEF", dorinfo("Pcb"));
    write_file(bbs / "DORINFO1.DEF", dorinfo("Bbs"));
    // Files in later places are newer: age does not reach across places.
    for (const fs::path& d : {cwd, quick, pcb, bbs}) age(d / "DORINFO1.DEF", 100);
    setenv("RA", (scratch / "no-such-dir").c_str(), 1);
    setenv("QUICK", quick.c_str(), 1);
    setenv("PCB", pcb.c_str(), 1);
    setenv("BBS", bbs.c_str(), 1);
    set_info_path(info.string());

    EXPECT_EQ(read(), "Info");
    fs::remove(info / "DORINFO1.DEF");
    EXPECT_EQ(read(), "Current");
    fs::remove(cwd / "DORINFO1.DEF");
    EXPECT_EQ(read(), "Quick");
    fs::remove(quick / "DORINFO1.DEF");
    EXPECT_EQ(read(), "Pcb");
    fs::remove(pcb / "DORINFO1.DEF");
    EXPECT_EQ(read(), "Bbs");
    fs::remove(bbs / "DORINFO1.DEF");
    EXPECT_EQ(read(), "(none)");
}

TEST_F(DropFileSearch, InfoPathThatDoesNotExistLeavesTheOtherPlaces) {
    write_file(scratch / "cwd" / "DOOR.SYS", door_sys("Current"));
    set_info_path((scratch / "gone").string());
    EXPECT_EQ(read(), "Current");
}

TEST_F(DropFileSearch, NewestInTheDirectoryWins) {
    write_file(scratch / "cwd" / "DOOR.SYS", door_sys("Door sys"));
    write_file(scratch / "cwd" / "dorinfo1.def", dorinfo("Dorinfo"));
    age(scratch / "cwd" / "DOOR.SYS", -3600);  // left from an earlier call
    EXPECT_EQ(read(), "Dorinfo");
    age(scratch / "cwd" / "DOOR.SYS", 10);
    EXPECT_EQ(read(), "Door sys");
    // Equally new: the richer format.
    fs::last_write_time(scratch / "cwd" / "dorinfo1.def", fs::last_write_time(scratch / "cwd" / "DOOR.SYS"));
    EXPECT_EQ(read(), "Door sys");
}

TEST_F(DropFileSearch, UnreadableNewestGivesWayWithinItsDirectoryOnly) {
    write_file(scratch / "cwd" / "DOOR.SYS", "\x01junk");
    write_file(scratch / "cwd" / "DORINFO1.DEF", dorinfo("Older"));
    age(scratch / "cwd" / "DORINFO1.DEF", -60);
    EXPECT_EQ(read(), "Older");
    // A directory holding only unreadable files decides: the next place is not used.
    fs::remove(scratch / "cwd" / "DORINFO1.DEF");
    write_file(scratch / "bbs" / "DORINFO1.DEF", dorinfo("Elsewhere"));
    setenv("BBS", (scratch / "bbs").c_str(), 1);
    EXPECT_EQ(read(), "(none)");
}

TEST_F(DropFileSearch, NamesInAnyCase) {
    for (const char* name : {"door.sys", "DOOR.SYS", "Door.Sys", "dOoR.sYs"}) {
        SCOPED_TRACE(name);
        write_file(scratch / "cwd" / name, door_sys(name));
        EXPECT_EQ(read(), name);
        fs::remove(scratch / "cwd" / name);
    }
}

TEST_F(DropFileSearch, DorinfoForTheNode) {
    struct Case {
        int node;
        const char* file;
        bool found;
    };
    const Case cases[] = {
        {1, "DORINFO1.DEF", true},  {5, "DORINFO5.DEF", true},  {5, "DORINFO6.DEF", false},
        {12, "DORINFO1.DEF", true}, {10, "DORINFOA.DEF", true}, {10, "DORINFO0.DEF", true},
        {11, "DORINFOB.DEF", true}, {11, "DORINFOA.DEF", true}, {11, "dorinfoa.def", true},
        {15, "DORINFOF.DEF", true}, {35, "DORINFOZ.DEF", true}, {36, "DORINFOZ.DEF", true},
        {36, "DORINFO0.DEF", false}, {10, "DORINFOB.DEF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.node) + " " + c.file);
        write_file(scratch / "cwd" / c.file, dorinfo("Node"));
        od_control.od_node = c.node;
        EXPECT_EQ(read(), c.found ? "Node" : "(none)");
        fs::remove(scratch / "cwd" / c.file);
    }
}

TEST_F(DropFileSearch, OwnNodesFileBeforeAnotherNodesOfTheSameAge) {
    write_file(scratch / "cwd" / "DORINFO1.DEF", dorinfo("Node one"));
    write_file(scratch / "cwd" / "DORINFO3.DEF", dorinfo("Node three"));
    fs::last_write_time(scratch / "cwd" / "DORINFO1.DEF", fs::last_write_time(scratch / "cwd" / "DORINFO3.DEF"));
    od_control.od_node = 3;
    EXPECT_EQ(read(), "Node three");
}

// The node's own directory, named on the command line, of a BBS that cannot set TASK per node:
// its DORINFO is taken whatever its number, the newest when there are several, and its digit
// gives the node. The node's own file, when there, wins over a newer one of another node; the
// shared places (here the current directory) keep to the node's names.
TEST_F(DropFileSearch, NodeDirectoryTakesItsDorinfoWhateverTheNumber) {
    struct File {
        const char* name;
        int age;  // seconds before now
    };
    struct Case {
        std::vector<File> files;
        const char* read;
        int node;
    };
    const Case cases[] = {
        {{{"DORINFO2.DEF", 0}}, "DORINFO2.DEF", 2},
        {{{"dorinfo7.def", 0}}, "dorinfo7.def", 7},
        {{{"DORINFOC.DEF", 0}}, "DORINFOC.DEF", 1},
        {{{"DORINFO2.DEF", 60}, {"DORINFO5.DEF", 0}}, "DORINFO5.DEF", 5},
        {{{"DORINFO1.DEF", 0}, {"DORINFO3.DEF", 60}}, "DORINFO1.DEF", 1},
        {{{"DORINFO1.DEF", 60}, {"DORINFO3.DEF", 0}}, "DORINFO1.DEF", 1},
        {{{"DOOR.SYS", 60}, {"DORINFO4.DEF", 0}}, "DORINFO4.DEF", 4},
        {{{"DOOR.SYS", 0}, {"DORINFO4.DEF", 60}}, "DOOR.SYS", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        fs::remove_all(scratch / "node");
        for (const File& f : c.files) {
            fs::path p = scratch / "node" / f.name;
            write_file(p, std::string(f.name) == "DOOR.SYS" ? door_sys(f.name) : dorinfo(f.name));
            age(p, -f.age);
        }
        set_info_path((scratch / "node").string());
        od_control.od_node = 1;
        EXPECT_EQ(read(), c.read);
        EXPECT_EQ(od_control.od_node, c.node);
    }
    fs::remove_all(scratch / "node");
    write_file(scratch / "cwd" / "DORINFO2.DEF", dorinfo("Current"));
    set_info_path("");
    EXPECT_EQ(read(), "(none)");
}

TEST_F(DropFileSearch, ExitinfoNamedReadsTheDorinfoBesideIt) {
    fs::copy(sample("ra2"), scratch / "ra2");
    set_info_path((scratch / "ra2" / "EXITINFO.BBS").string());
    ASSERT_TRUE(kit::dropfile_read(nullptr));
    EXPECT_EQ(od_control.od_info_type, DROP_EXITINFO);
    EXPECT_STREQ(od_control.user_handle, "Quillfeather");
}

TEST_F(DropFileSearch, StaleExitinfoOfAnotherCallerIsLeftAlone) {
    fs::copy(sample("ra2"), scratch / "ra2");
    write_file(scratch / "ra2" / "DORINFO1.DEF", dorinfo("Newcomer"));
    age(scratch / "ra2" / "EXITINFO.BBS", -3600);
    set_info_path((scratch / "ra2").string());
    EXPECT_EQ(read(), "Newcomer");
    EXPECT_EQ(od_control.od_info_type, DROP_DORINFO);
    // The same record, newer than the DORINFO: it belongs to this call after all.
    age(scratch / "ra2" / "EXITINFO.BBS", 60);
    EXPECT_EQ(read(), "Harriet Vole");
    EXPECT_EQ(od_control.od_info_type, DROP_EXITINFO);
}

TEST_F(DropFileSearch, SearchForInfofile) {
    const fs::path info = scratch / "info", cwd = scratch / "cwd", ra = scratch / "ra";
    write_file(cwd / "custom.dat", "c");
    write_file(ra / "CUSTOM.DAT", "r");
    write_file(ra / "ONLYRA.DAT", "r");
    setenv("RA", ra.c_str(), 1);
    char out[512];

    EXPECT_TRUE(kit::search_for_infofile("CUSTOM.DAT", out, sizeof out));
    EXPECT_EQ(read_file(out), "c");
    write_file(info / "Custom.Dat", "i");
    set_info_path(info.string());
    EXPECT_TRUE(kit::search_for_infofile("CUSTOM.DAT", out, sizeof out));
    EXPECT_EQ(read_file(out), "i");
    EXPECT_TRUE(kit::search_for_infofile("onlyra.dat", out, sizeof out));
    EXPECT_EQ(fs::path(out), ra / "ONLYRA.DAT");
    // A name with its directory is taken there.
    EXPECT_TRUE(kit::search_for_infofile((ra / "custom.dat").c_str(), out, sizeof out));
    EXPECT_EQ(read_file(out), "r");

    EXPECT_FALSE(kit::search_for_infofile("MISSING.DAT", out, sizeof out));
    EXPECT_STREQ(out, "");
    char tiny[4];
    EXPECT_FALSE(kit::search_for_infofile("CUSTOM.DAT", tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "");
}

}  // namespace
