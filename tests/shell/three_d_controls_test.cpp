/*
 * Exercises shell::ThreeDControls against an in-memory platform, so library search, registration
 * and release can be checked without real files or libraries. The tests that use the fake fill its
 * file set, and where it matters its module handle or unreadable directory, then call
 * Register3DControls and read the result from State() or from the fake's ordered call log. The
 * platform is passed to the controls' constructor and is declared before them, so it is still
 * alive when they are destroyed. The last test swaps the fake for the shell's own
 * PlainLookPlatform.
 */
#include "shell/three_d_controls.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <vector>

namespace {

using shell::ThreeDControls;

// A platform with files in named directories and a log of the library calls.
class FakePlatform : public shell::ThreeDPlatform {
public:
    bool HasThreeDLibraries() const override { return true; }
    std::string ExecutableName() const override { return "CASTOREL"; }
    // Answers only for the executable's name with ".EXE" added; any other name gets 0, as if the
    // module were not loaded.
    int ModuleHandle(const std::string& name) const override {
        return name == "CASTOREL.EXE" ? moduleHandle : 0;
    }
    std::string SystemDirectory() const override { return "C:\\WINDOWS\\SYSTEM"; }
    std::string WindowsDirectory() const override { return "C:\\WINDOWS"; }
    std::string FindFirstFile(const std::string& path) const override {
        // The emptiness test is needed because every path starts with an empty prefix, so without
        // it each lookup would throw while no directory is marked unreadable. The throw comes
        // before the log entry, so failed probes do not show up in lookups.
        if (path.rfind(unreadable, 0) == 0 && !unreadable.empty())
            throw std::runtime_error("drive not ready");
        lookups.push_back(path);
        return files.count(path) ? path : std::string();
    }
    void Ctl3dRegister(const std::string& lib, int h) override { Log("register", lib, h); }
    void Ctl3dAutoSubClass(const std::string& lib, int h) override { Log("subclass", lib, h); }
    void Ctl3dUnregister(const std::string& lib, int h) override { Log("unregister", lib, h); }

    void Log(const std::string& what, const std::string& lib, int h) {
        calls.push_back(what + " " + lib + " " + std::to_string(h));
    }

    int moduleHandle = 7;
    std::set<std::string> files;
    std::string unreadable;
    // Mutable because FindFirstFile is const in the interface but still has to record its probes.
    mutable std::vector<std::string> lookups;
    std::vector<std::string> calls;
};

TEST(ThreeDControls, NewerLibraryIsPreferredAndReleased) {
    FakePlatform platform;
    // The older library is found by its bare name and the newer one only in the system directory,
    // so a search that tried both names place by place would pick the wrong one.
    platform.files = {"CTL3D.DLL", "C:\\WINDOWS\\SYSTEM/CTL3DV2.DLL"};
    ThreeDControls controls(platform);
    controls.Register3DControls(false, false);
    controls.Unregister3DControls();
    EXPECT_EQ(platform.calls,
              (std::vector<std::string>{"register CTL3DV2.DLL 7", "subclass CTL3DV2.DLL 7",
                                        "unregister CTL3DV2.DLL 7"}));
}

TEST(ThreeDControls, OlderLibraryFoundOnTheThirdProbe) {
    FakePlatform platform;
    platform.files = {"C:\\WINDOWS/CTL3D.DLL"};
    ThreeDControls controls(platform);
    controls.Register3DControls(false, false);
    EXPECT_EQ(controls.State().library, "CTL3D.DLL");
    // The hit being the last lookup shows that the search stops once a file is found.
    EXPECT_EQ(platform.lookups.back(), "C:\\WINDOWS/CTL3D.DLL");
    controls.Unregister3DControls();
    EXPECT_EQ(platform.calls.back(), "unregister CTL3D.DLL 7");
}

TEST(ThreeDControls, SwitchesAndModuleHandle) {
    struct Case {
        bool noCtl3d, ctl3d;
        int moduleHandle;
        bool registered;
    };
    // noCtl3d wins even when ctl3d is also set. Otherwise ctl3d registers even with module handle
    // 0, and with neither switch a nonzero handle decides.
    for (const Case& c :
         {Case{true, false, 7, false}, Case{true, true, 7, false}, Case{false, false, 0, false},
          Case{false, true, 0, true}, Case{false, false, 7, true}}) {
        FakePlatform platform;
        platform.files = {"CTL3DV2.DLL"};
        platform.moduleHandle = c.moduleHandle;
        ThreeDControls controls(platform);
        controls.Register3DControls(c.noCtl3d, c.ctl3d);
        EXPECT_EQ(controls.State().registered, c.registered)
            << c.noCtl3d << c.ctl3d << c.moduleHandle;
        controls.Unregister3DControls();
        // The three calls are register, subclass and unregister. A refused registration must leave
        // Unregister3DControls with nothing to release.
        EXPECT_EQ(platform.calls.size(), c.registered ? 3u : 0u);
        if (c.registered) {
            EXPECT_EQ(platform.calls.front(),
                      "register CTL3DV2.DLL " + std::to_string(c.moduleHandle));
        }
    }
}

TEST(ThreeDControls, NothingFoundOrUnreadableDirectory) {
    FakePlatform platform;
    platform.unreadable = "C:\\WINDOWS\\SYSTEM";
    platform.files = {"C:\\WINDOWS\\SYSTEM/CTL3DV2.DLL"};
    ThreeDControls controls(platform);
    // The file is in the set, but the lookup throws first; the exception has to end here as a
    // plain false.
    EXPECT_FALSE(controls.FileInDirectory("C:\\WINDOWS\\SYSTEM", "CTL3DV2.DLL"));
    controls.Register3DControls(false, false);
    EXPECT_FALSE(controls.State().registered);
    EXPECT_TRUE(platform.calls.empty());
}

TEST(ThreeDControls, PlainLookRegistersNothing) {
    shell::PlainLookPlatform platform;
    ThreeDControls controls(platform);
    // With the fake, ctl3d alone forces a registration, so the refusal here comes from the
    // platform and not from the switches.
    controls.Register3DControls(false, true);
    EXPECT_FALSE(controls.State().registered);
}

} // namespace
