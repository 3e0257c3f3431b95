// A channel created by the page: the back end sends it numbered messages, then an end marker.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "commands/json.h"

namespace oxle {

// Delivers channel traffic to the page. Implemented by the host; tests record it.
class ChannelSink {
 public:
  virtual ~ChannelSink() = default;
  virtual void channel_message(std::uint64_t channel_id, std::uint64_t index, const Json& payload) = 0;
  virtual void channel_end(std::uint64_t channel_id, std::uint64_t index) = 0;
};

// Numbers messages from 0; `end` sends the marker with the number after the last message.
// Used by the one command that received it; messages keep the order of the `send` calls.
class Channel {
 public:
  Channel(std::uint64_t id, std::shared_ptr<ChannelSink> sink) : id_(id), sink_(std::move(sink)) {}
  std::uint64_t id() const { return id_; }
  void send(const Json& payload) {
    if (sink_) sink_->channel_message(id_, next_++, payload);
  }
  void end() {
    if (sink_ && !ended_.exchange(true)) sink_->channel_end(id_, next_);
  }

 private:
  std::uint64_t id_;
  std::shared_ptr<ChannelSink> sink_;
  std::uint64_t next_ = 0;
  std::atomic<bool> ended_{false};
};

}  // namespace oxle
