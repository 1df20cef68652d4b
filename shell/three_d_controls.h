// The 3D look of dialogs and message boxes: whether to register with the platform's
// 3D-controls library, which of its two versions to use, and the release at shut-down.
#pragma once

#include <string>

namespace shell {

inline constexpr const char* kCtl3dV2 = "CTL3DV2.DLL";
inline constexpr const char* kCtl3d = "CTL3D.DLL";

// What the registration needs from the platform.
class ThreeDPlatform {
public:
    virtual ~ThreeDPlatform() = default;
    // False where no 3D-controls library can exist; then only the switches are read.
    virtual bool HasThreeDLibraries() const = 0;
    // The program's own executable file name without its extension.
    virtual std::string ExecutableName() const = 0;
    // Handle of the loaded module of that file name; 0 when it is not loaded.
    virtual int ModuleHandle(const std::string& moduleFileName) const = 0;
    virtual std::string SystemDirectory() const = 0;
    virtual std::string WindowsDirectory() const = 0;
    // The first directory entry matching the path, empty when none; may throw when the
    // directory cannot be read.
    virtual std::string FindFirstFile(const std::string& path) const = 0;
    virtual void Ctl3dRegister(const std::string& library, int instance) = 0;
    virtual void Ctl3dAutoSubClass(const std::string& library, int instance) = 0;
    virtual void Ctl3dUnregister(const std::string& library, int instance) = 0;
};

// This platform has no 3D-controls library: registration reads the switches only.
class PlainLookPlatform : public ThreeDPlatform {
public:
    bool HasThreeDLibraries() const override { return false; }
    std::string ExecutableName() const override { return {}; }
    int ModuleHandle(const std::string&) const override { return 0; }
    std::string SystemDirectory() const override { return {}; }
    std::string WindowsDirectory() const override { return {}; }
    std::string FindFirstFile(const std::string&) const override { return {}; }
    void Ctl3dRegister(const std::string&, int) override {}
    void Ctl3dAutoSubClass(const std::string&, int) override {}
    void Ctl3dUnregister(const std::string&, int) override {}
};

struct ThreeDState {
    int instance = 0;
    bool registered = false;
    std::string library;
};

class ThreeDControls {
public:
    explicit ThreeDControls(ThreeDPlatform& platform) : platform_(platform) {}

    // noCtl3d and ctl3d are the command line's "/NOCTL3D" and "/CTL3D".
    void Register3DControls(bool noCtl3d, bool ctl3d);
    void Unregister3DControls();
    const ThreeDState& State() const { return state_; }

    // The file exists in the current, the system or the Windows directory.
    bool LibraryPresent(const std::string& name) const;
    bool FileInDirectory(const std::string& directory, const std::string& name) const;

private:
    ThreeDPlatform& platform_;
    ThreeDState state_;
};

} // namespace shell
