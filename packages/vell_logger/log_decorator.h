#pragma once

#include "packages/vell_logger/log_style.h"

namespace meridale {

/// Switches on one feature of a `LogStyle`.
class LogDecorator {
 public:
  virtual ~LogDecorator() = default;
  virtual void apply(LogStyle& style) const = 0;
};

/// Draws a box of the given width around each entry.
class BoxDecorator : public LogDecorator {
 public:
  explicit BoxDecorator(int width) : m_width(width) {}
  int width() const { return m_width; }
  void apply(LogStyle& style) const override {
    style.box = true;
    style.lineLength = m_width;
  }

 private:
  int m_width;
};

/// Puts the level's emoji before the message.
class EmojiDecorator : public LogDecorator {
 public:
  void apply(LogStyle& style) const override { style.emoji = true; }
};

/// Colours the output with 24-bit ANSI escapes.
class AnsiColorDecorator : public LogDecorator {
 public:
  void apply(LogStyle& style) const override { style.ansiColors = true; }
};

/// Shows the bracketed caller prefix.
class PrefixDecorator : public LogDecorator {
 public:
  void apply(LogStyle& style) const override { style.prefix = true; }
};

/// Shows the entry's time in ISO form and the level word.
class TimestampDecorator : public LogDecorator {
 public:
  void apply(LogStyle& style) const override {
    style.timestamp = true;
    style.timestampFormat = [](LogTime time) { return isoDateTime(time); };
  }
};

}  // namespace meridale
