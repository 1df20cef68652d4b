/*
 * Registers the program with one of two 3D-controls libraries, if one is found, and keeps the
 * library and module handle in state_ so that the later release uses the same pair.
 */
#include "three_d_controls.h"

namespace shell {

void ThreeDControls::Register3DControls(bool noCtl3d, bool ctl3d) {
    if (noCtl3d || !platform_.HasThreeDLibraries())
        return;
    state_.instance = platform_.ModuleHandle(platform_.ExecutableName() + ".EXE");
    // Without a module handle the attempt ends here, unless ctl3d is set: registration then goes
    // on with instance 0.
    if (state_.instance == 0 && !ctl3d)
        return;
    // The order is the preference: CTL3DV2.DLL wins when both exist, and at most one library is
    // registered.
    for (const char* library : {kCtl3dV2, kCtl3d}) {
        if (LibraryPresent(library)) {
            state_.registered = true;
            state_.library = library;
            platform_.Ctl3dRegister(library, state_.instance);
            platform_.Ctl3dAutoSubClass(library, state_.instance);
            return;
        }
    }
}

// Does nothing unless a registration succeeded, and clearing the flag makes a second call
// harmless.
void ThreeDControls::Unregister3DControls() {
    if (!state_.registered)
        return;
    platform_.Ctl3dUnregister(state_.library == kCtl3dV2 ? kCtl3dV2 : kCtl3d, state_.instance);
    state_.registered = false;
}

bool ThreeDControls::LibraryPresent(const std::string& name) const {
    return FileInDirectory("", name) || FileInDirectory(platform_.SystemDirectory(), name) ||
           FileInDirectory(platform_.WindowsDirectory(), name);
}

// A lookup that throws counts as not found, so LibraryPresent() goes on to the next directory.
bool ThreeDControls::FileInDirectory(const std::string& directory, const std::string& name) const {
    try {
        std::string path = directory;
        // An empty directory gets no separator, which leaves the bare file name instead of a path
        // from the root.
        if (!path.empty() && path.back() != '/' && path.back() != '\\')
            path += '/';
        return !platform_.FindFirstFile(path + name).empty();
    } catch (...) {
        return false;
    }
}

} // namespace shell
