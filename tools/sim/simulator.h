#pragma once

// The device side of the serial bus: ОРБИ-3 devices with their archives,
// answering block requests, with faults that tests and users switch on.
//
// This is an implementation of its own, sharing no code with the program's
// exchange (not even the CRC), so that it can catch faults there.
//
//   sim::Simulator simulator;
//   sim::Device& device = simulator.GetBus().AddDevice(1);
//   device.SetBlockFault(5, sim::Fault::Silence(), 1);
//   simulator.StartPty();
//   open simulator.PortPath() with the program's serial port ...
//
// Devices, the bus and the line settings may be used from any thread while
// the simulator serves them (tests set faults and read counters meanwhile).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/archive.h"
#include "sim/bus.h"
#include "sim/faults.h"
#include "sim/frame_assembler.h"
#include "sim/line.h"
#include "sim/network.h"

namespace sim {

// Serves a Bus on a line, on a thread of its own.
//
// On a pseudo-terminal it paces the reply the way a wire would: a request
// that arrived at t (all at once, as a pty delivers it) ends on the wire at
// t0 = t + its own wire time, and reply byte i is delivered at
// t0 + (i + 1) x ByteTime, when it would have fully arrived. On a real
// serial port the line paces itself and the reply is written at once.
//
// A reply, once begun, is sent whole, like a device that does not listen
// while it talks: a late reply still arrives after the master has given up
// on it, and requests that came meanwhile are answered after it.
//
// On the network it stands for a serial device server in front of the
// bus: one client at a time (a new connection takes the place of the one
// before), the reply paced as on a pseudo-terminal and sent on as the wire
// brings it, in pieces at most kNetPiece apart, its last byte at once. Over
// RFC 2217 the pace is the client's, as it set the line.
//
// Frames are recognised by their known lengths (6 bytes for function 67,
// 9 for 69 and 70) or else by a silence of 3.5 character times; bytes that
// do not form a CRC-valid frame are dropped.
class Simulator {
  public:
    explicit Simulator(LineSettings line = {});
    ~Simulator();  // Stop()
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    Bus& GetBus() { return bus_; }

    // Opens a new pseudo-terminal and serves the bus on it; PortPath() is
    // the path a client opens (/dev/pts/N). Throws std::runtime_error.
    void StartPty();
    // Serves the bus on a serial device (locked against other users of this
    // program). Throws std::runtime_error.
    void StartPort(const std::string& path);
    // Serves the bus on a TCP port; PortPath() is the URL a client connects
    // to ("tcp://127.0.0.1:40123"). Throws std::runtime_error.
    void StartNetwork(const NetOptions& options);
    // Ends serving and joins the thread; does nothing when not started.
    void Stop();
    bool Running() const;
    std::string PortPath() const;
    // Replies whose every byte has been written to the line since the start.
    int RepliesSent() const;
    // The network: connections accepted since the start, and the writes
    // the latest reply has taken so far.
    int Connections() const;
    int LastReplyWrites() const;

    // Takes effect from the next frame, and on the network from the next
    // connection on.
    void SetLineSettings(const LineSettings& line);
    // On the network over RFC 2217, as the client has set it.
    LineSettings Line() const;

    static constexpr std::chrono::milliseconds kNetPiece{5};

  private:
    struct Impl;
    Bus bus_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
