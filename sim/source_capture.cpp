#include "source_capture.h"

#include "image_sequence.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace huespot
{

namespace
{

// The pipeline takes 8-bit BGR frames, the form a camera delivers.
void to_8bit_bgr(cv::Mat &frame)
{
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
    source_ = source;
    sequence_ = is_sequence_pattern(source);
    frames_read_ = 0;
    early_end_.clear();
    if (!sequence_)
        return open(source, cv::CAP_ANY);
    first_number_ = first_sequence_number(source);
    return open(source, cv::CAP_IMAGES);
}

bool SourceCapture::read(cv::OutputArray image)
{
    cv::Mat frame;
    // Past the last file of a sequence the reader would only warn that it
    // cannot open it; the end is plain without asking.
    const bool past_the_files = sequence_ && !file_exists(next_file());
    if (!past_the_files && cv::VideoCapture::read(frame))
        to_8bit_bgr(frame);
    if (frame.empty()) {
        image.release();
        if (early_end_.empty())
            record_early_end();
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

std::string SourceCapture::next_file() const
{
    return sequence_file(source_, next_number());
}

void SourceCapture::record_early_end()
{
    const std::string frame = "frame " + std::to_string(frames_read_);
    if (sequence_) {
        const std::string file = next_file();
        if (file_exists(file))
            early_end_ = frame + " (" + file + ") cannot be read as an image";
        else if (sequence_goes_on_after(source_, next_number()))
            early_end_ = frame + " (" + file +
                         ") is missing, and the sequence goes on after it";
        return;
    }
    const double stated = get(cv::CAP_PROP_FRAME_COUNT);
    if (std::isfinite(stated) && stated > static_cast<double>(frames_read_))
        early_end_ = frame + " cannot be read, but the video states " +
                     std::to_string(static_cast<long>(stated)) + " frames";
}

} // namespace huespot
