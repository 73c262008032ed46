/*
 * Reads frames either from numbered image files or through OpenCV's own capture, and brings both
 * to one pixel format. open_source picks the path once, and sequence_ then steers every override.
 * read fetches a frame, converts it and only then counts it, so during a read frames_read_ is the
 * zero-based index of the frame being fetched, which file names and messages rely on. The first
 * failure latches ended_, so early_end_ keeps its reason until release resets the state.
 */
#include "source_capture.h"

#include "avi_scan.h"
#include "image_file.h"
#include "image_sequence.h"
#include "video_end.h"

#include <opencv2/imgproc.hpp>

namespace huespot
{

namespace
{

// The pipeline takes 8-bit BGR frames, the form a camera delivers.
void to_8bit_bgr(cv::Mat &frame)
{
    // Depth goes first because cvtColor does not take every depth, such as 64-bit floats. 16-bit
    // 32768 becomes 128, and floats are taken as 0 to 1, so 0.5 lands near 128. A channel count
    // other than 1, 3 or 4 leaves the frame empty, which read treats as a failure.
    if (frame.depth() != CV_8U) {
        const double scale = frame.depth() == CV_16U   ? 1.0 / 256
                             : frame.depth() == CV_32F ? 255.0
                             : frame.depth() == CV_64F ? 255.0
                                                       : 1.0;
        frame.convertTo(frame, CV_8U, scale);
    }
    if (frame.channels() == 1)
        cv::cvtColor(frame, frame, cv::COLOR_GRAY2BGR);
    else if (frame.channels() == 4)
        cv::cvtColor(frame, frame, cv::COLOR_BGRA2BGR);
    else if (frame.channels() != 3)
        frame.release();
}

} // namespace

bool SourceCapture::open_source(const std::string &source)
{
    // Clears the counters and the end reason of any earlier source, since next_file depends on
    // frames_read_ being 0 here.
    release();
    source_ = source;
    sequence_ = is_sequence_pattern(source);
    if (!sequence_)
        return open(source, cv::CAP_ANY);
    first_number_ = first_sequence_number(source);
    sequence_open_ = file_exists(next_file());
    return sequence_open_;
}

bool SourceCapture::isOpened() const
{
    return sequence_ ? sequence_open_ : cv::VideoCapture::isOpened();
}

void SourceCapture::release()
{
    cv::VideoCapture::release();
    sequence_open_ = false;
    frames_read_ = 0;
    last_frame_msec_ = 0;
    ended_ = false;
    early_end_.clear();
}

double SourceCapture::get(int property) const
{
    if (!sequence_)
        return cv::VideoCapture::get(property);
    return property == cv::CAP_PROP_FPS && sequence_open_ ? 1.0 : 0.0;
}

bool SourceCapture::set(int property, double value)
{
    return !sequence_ && cv::VideoCapture::set(property, value);
}

bool SourceCapture::read(cv::OutputArray image)
{
    cv::Mat frame;
    if (!ended_ &&
        (sequence_ ? read_sequence_frame(frame) : read_video_frame(frame))) {
        const int channels = frame.channels();
        to_8bit_bgr(frame);
        if (frame.empty())
            early_end_ = next_frame_name() +
                         "cannot be read as an image: it has " +
                         std::to_string(channels) + " channels";
    }
    if (frame.empty()) {
        // Callers using operator>> get no status back, so the emptied image is their sign that the
        // frames have ended.
        image.release();
        ended_ = true;
        return false;
    }
    frames_read_++;
    image.assign(frame);
    return true;
}

SourceCapture &SourceCapture::operator>>(cv::Mat &image)
{
    read(image);
    return *this;
}

bool SourceCapture::read_sequence_frame(cv::Mat &frame)
{
    if (!sequence_open_)
        return false;
    const std::string file = next_file();
    const std::string name = next_frame_name();
    // With first number 1 and files 1, 2 and 4, two frames are delivered, then number 3 is missing
    // and is reported as frame 2, provided sequence_goes_on_after finds the later file.
    if (!file_exists(file)) {
        // Past the last file the sequence simply ends.
        if (sequence_goes_on_after(source_, next_number()))
            early_end_ = name + "is missing, and the sequence goes on after it";
        return false;
    }
    ImageFile image = read_image_file(file);
    if (!image.failure.empty()) {
        early_end_ = name + image.failure;
        return false;
    }
    frame = image.image;
    return true;
}

bool SourceCapture::read_video_frame(cv::Mat &frame)
{
    if (cv::VideoCapture::read(frame) && !frame.empty()) {
        // Kept for each delivered frame because the end check needs the last good frame's time,
        // not the position after a failed read.
        last_frame_msec_ = cv::VideoCapture::get(cv::CAP_PROP_POS_MSEC);
        return true;
    }
    record_video_end();
    return false;
}

void SourceCapture::record_video_end()
{
    VideoEnd end;
    end.frames_read = frames_read_;
    end.stated_frames = cv::VideoCapture::get(cv::CAP_PROP_FRAME_COUNT);
    end.fps = cv::VideoCapture::get(cv::CAP_PROP_FPS);
    end.last_frame_msec = last_frame_msec_;
    early_end_ = video_early_end(scan_avi(source_), end);
}

std::string SourceCapture::next_file() const
{
    return sequence_file(source_, next_number());
}

std::string SourceCapture::next_frame_name() const
{
    const std::string frame = "frame " + std::to_string(frames_read_) + " ";
    return sequence_ ? frame + "(" + next_file() + ") " : frame;
}

// Opens the source a second time in its own probe, so a capture the caller holds does not lose its
// first frame.
std::string why_no_first_frame(const std::string &source)
{
    SourceCapture probe;
    cv::Mat frame;
    if (!probe.open_source(source))
        return "cannot open video source '" + source + "'";
    if (probe.read(frame))
        return "";
    std::string why = "video source '" + source + "' opens but gives no frame";
    if (!probe.early_end().empty())
        why += ": " + probe.early_end();
    return why;
}

} // namespace huespot
