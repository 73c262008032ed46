// The camera of huespot-sim: a video file or an image sequence, with the
// frames and the end of the source checked.
#pragma once

#include <opencv2/videoio.hpp>

#include <string>

namespace huespot
{

// Image sequences (see image_sequence.h) are read file by file (see
// image_file.h), each frame at its own size; other names go to whatever
// capture backend takes them. Every frame comes out as 8-bit BGR, whatever
// the file holds (grey, alpha, 16 bits). A read that fails while the source
// has more frames (a broken, missing or hostile file in a sequence, a video
// cut short or damaged) ends the frames like the end of the source, and is
// recorded.
class SourceCapture : public cv::VideoCapture
{
  public:
    // Opens source; false when no backend takes it, or when a sequence has
    // no first file.
    bool open_source(const std::string &source);

    bool isOpened() const override;
    void release() override;
    bool read(cv::OutputArray image) override;
    SourceCapture &operator>>(cv::Mat &image) override;
    // A sequence reports 1 frame a second and takes no setting, as OpenCV's
    // image-sequence reader does.
    double get(int property) const override;
    bool set(int property, double value) override;

    // Frames delivered so far.
    long frames_read() const { return frames_read_; }

    // Once the frames have ended: why the source ended early, one line
    // naming the frame that could not be read; empty when it simply ended.
    const std::string &early_end() const { return early_end_; }

  private:
    bool read_sequence_frame(cv::Mat &frame);
    bool read_video_frame(cv::Mat &frame);
    void record_video_end();
    // The number and the file of the sequence's next frame.
    long next_number() const { return first_number_ + frames_read_; }
    std::string next_file() const;
    // "frame N " and, in a sequence, "(FILE) ", for a message.
    std::string next_frame_name() const;

    std::string source_;
    bool sequence_ = false;
    bool sequence_open_ = false;
    long first_number_ = 0;
    long frames_read_ = 0;
    double last_frame_msec_ = 0;
    bool ended_ = false;
    std::string early_end_;
};

// Why source gives no first frame, as one line: "cannot open video source
// 'NAME'", or "video source 'NAME' opens but gives no frame: " and the
// frame that could not be read. Empty when it gives one.
std::string why_no_first_frame(const std::string &source);

} // namespace huespot
