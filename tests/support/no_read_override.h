#pragma once
// While it lives, the calling thread reads only what permissions let it, even
// as root: CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH leave its effective set,
// and come back at the end (they stay permitted). Other threads keep theirs.
// IsOk() is false when they could not be dropped.
#include <dirent.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class NoReadOverride {
public:
    NoReadOverride()
    {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;  // this thread
        if (syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct dropped[2] = {saved[0], saved[1]};
        dropped[0].effective &=
            ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH));
        active = syscall(SYS_capset, &header, dropped) == 0;
    }
    ~NoReadOverride()
    {
        if (active)
            syscall(SYS_capset, &header, saved);
    }
    NoReadOverride(const NoReadOverride&) = delete;
    NoReadOverride& operator=(const NoReadOverride&) = delete;

    bool IsOk() const { return active; }

    // True when this thread now cannot list `folder`: a test of an unlistable
    // folder skips with NotLockedOut() otherwise.
    bool CannotList(const char* folder) const
    {
        DIR* dir = opendir(folder);
        if (dir)
            closedir(dir);
        return active && !dir;
    }
    static const char* NotLockedOut()
    {
        return "cannot make a folder unlistable here: a mode of 0 does not stop this process, "
               "and dropping CAP_DAC_OVERRIDE failed";
    }

private:
    __user_cap_header_struct header{};
    __user_cap_data_struct saved[2]{};
    bool active = false;
};
