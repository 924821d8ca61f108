// A Videohub router on loopback for tests, serving one client from a thread
// of its own: it greets with its state (among it the block that tells its
// ports), notes every block it is sent, and answers each "ACK" followed by
// its report of the change, or "NAK" for a route to a monitoring output
// (all of them locked here).
#pragma once

#include "core/testsupport/FakeTcpPeer.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zuv::test {

class FakeVideohub {
  public:
    FakeVideohub() : thread_([this] { serve(); }) {}
    ~FakeVideohub() {
        stop_ = true;
        thread_.join();
    }
    FakeVideohub(const FakeVideohub &) = delete;
    FakeVideohub &operator=(const FakeVideohub &) = delete;

    static constexpr int kInputs = 12, kOutputs = 12, kMonitoringOutputs = 2;

    int port() const { return peer_.port(); }
    bool connected() const { return connected_.load(); }
    // The blocks it was sent, each with its closing empty line.
    std::vector<std::string> blocks() const {
        std::lock_guard lock(mutex_);
        return blocks_;
    }

  private:
    void serve() {
        while (!stop_ && !peer_.accept(std::chrono::milliseconds(50))) {
        }
        if (stop_) return;
        connected_ = true;
        peer_.send("PROTOCOL PREAMBLE:\nVersion: 2.8\n\n"
                   "VIDEOHUB DEVICE:\nDevice present: true\nModel name: Test Videohub\nVideo inputs: " +
                   std::to_string(kInputs) + "\nVideo processing units: 0\nVideo outputs: " + std::to_string(kOutputs) +
                   "\nVideo monitoring outputs: " + std::to_string(kMonitoringOutputs) +
                   "\nSerial ports: 0\n\nINPUT LABELS:\n0 Camera 1\n1 Camera 2\n\n");
        std::string block;
        while (!stop_) {
            const FakeTcpPeer::Bytes byte = peer_.receive(1, std::chrono::milliseconds(50));
            if (byte.empty()) { // quiet, or the client gone
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            block.push_back(char(byte[0]));
            if (!block.ends_with("\n\n")) continue;
            {
                std::lock_guard lock(mutex_);
                blocks_.push_back(block);
            }
            if (block.starts_with("VIDEO MONITORING OUTPUT ROUTING:")) peer_.send("NAK\n\n");
            else peer_.send("ACK\n\n" + block);
            block.clear();
        }
    }

    FakeTcpPeer peer_;
    std::atomic<bool> stop_{false}, connected_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> blocks_;
    std::thread thread_; // last: it serves the members above
};

} // namespace zuv::test
