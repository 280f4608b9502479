#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

// A pseudo-terminal whose far end the test holds; its near end, named by
// Path(), serves as a serial port that really opens. Path() is empty when
// no pseudo-terminal could be had.
class PtyLine {
  public:
    PtyLine() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        char name[128] = {};
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0 &&
            ::ptsname_r(master_, name, sizeof name) == 0) {
            path_ = name;
        }
    }
    ~PtyLine() { Hangup(); }
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    const std::string& Path() const { return path_; }
    int Master() const { return master_; }
    // Closes the far end, as when the device goes away.
    void Hangup() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

  private:
    int master_ = -1;
    std::string path_;
};
