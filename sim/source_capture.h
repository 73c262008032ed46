// The camera of huespot-sim: a video file or an image sequence read through
// OpenCV's capture, with the frames and the end of the source checked.
#pragma once

#include <opencv2/videoio.hpp>

#include <string>

namespace huespot
{

// Image sequences (see image_sequence.h) are read with OpenCV's
// image-sequence reader, which takes every file at its own size; other names
// go to whatever backend takes them. Every frame comes out as 8-bit BGR,
// whatever the file holds (grey, alpha, 16 bits). A read that fails while
// the source has more frames (a broken or missing file in a sequence, a
// video cut short of the frame count it states) ends the frames like the
// end of the source, and is recorded.
class SourceCapture : public cv::VideoCapture
{
  public:
    // Opens source; false when no backend takes it.
    bool open_source(const std::string &source);

    bool read(cv::OutputArray image) override;
    SourceCapture &operator>>(cv::Mat &image) override;

    // Frames delivered so far.
    long frames_read() const { return frames_read_; }

    // Once the frames have ended: why the source ended early, one line
    // naming the frame that could not be read; empty when it simply ended.
    const std::string &early_end() const { return early_end_; }

  private:
    void record_early_end();
    // The number and the file of the sequence's next frame.
    long next_number() const { return first_number_ + frames_read_; }
    std::string next_file() const;

    std::string source_;
    bool sequence_ = false;
    long first_number_ = 0;
    long frames_read_ = 0;
    std::string early_end_;
};

} // namespace huespot
