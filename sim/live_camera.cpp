/*
 * Decides from the file system whether a source is a camera, tries a camera once, and reads it
 * while keeping count of its frames. A device node is traced from its device number through a
 * sysfs link to a name such as "video2", whose number becomes the camera index. The probe uses a
 * capture of its own, apart from the one that later delivers the frames. The first failed read
 * leaves a message that stays for the caller to report after the run.
 */
#include "live_camera.h"

#include "file_kind.h"
#include "tracker_app.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace huespot
{

namespace
{

// The last component of path, and the one before it.
std::string last_part(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parent_part(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : last_part(path.substr(0, slash));
}

// N of a sysfs name "videoN", or -1 for any other name. A number too long
// for an int counts as INT_MAX, beyond every index.
long video_number(const std::string &name)
{
    const std::string prefix = "video";
    if (name.compare(0, prefix.size(), prefix) != 0 ||
        name.size() == prefix.size())
        return -1;
    const std::string digits = name.substr(prefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    if (digits.size() > 9)
        return INT_MAX;
    return std::strtol(digits.c_str(), nullptr, 10);
}

// The number of the V4L2 video node with device number rdev, or -1.
long v4l2_video_number(dev_t rdev, const std::string &sysfs_root)
{
    const std::string link = sysfs_root + "/dev/char/" +
                             std::to_string(major(rdev)) + ":" +
                             std::to_string(minor(rdev));
    char target[PATH_MAX];
    // readlink writes no terminating zero, so the string below is built from the returned count.
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return -1;
    const std::string device(target, static_cast<size_t>(n));
    // A link ending in "video4linux/video2" passes and gives 2; the folder is checked because the
    // name alone does not prove a V4L2 node.
    if (parent_part(device) != "video4linux")
        return -1;
    return video_number(last_part(device));
}

} // namespace

SourceNode classify_source(const std::string &source, int max_index,
                           const std::string &sysfs_root)
{
    SourceNode node;
    struct stat st;
    // A name that stat cannot find stays recorded, since a pattern such as "frame_%03d.png" is
    // normally no file itself.
    if (::stat(source.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return node;
    // Refused until proven a camera: a path that falls through below must not be taken for a
    // recording.
    node.kind = SourceNode::Kind::refused;
    const long number =
        S_ISCHR(st.st_mode) ? v4l2_video_number(st.st_rdev, sysfs_root) : -1;
    if (number < 0) {
        node.why = std::string("is ") + file_kind(st.st_mode) +
                   ", not a video file, an image sequence or a camera";
    } else if (number > max_index) {
        node.why = "is camera " + std::to_string(number) +
                   ", above the highest camera number, " +
                   std::to_string(max_index);
    } else {
        node.kind = SourceNode::Kind::camera;
        node.camera = static_cast<int>(number);
    }
    return node;
}

CameraProbe probe_camera(int index)
{
    // Local, so the camera is closed again on every return and is free for the capture that opens
    // it next.
    cv::VideoCapture camera;
    camera_at_index(index)(camera);
    if (!camera.isOpened())
        return CameraProbe::does_not_open;
    cv::Mat frame;
    return camera.read(frame) && !frame.empty() ? CameraProbe::delivers
                                                : CameraProbe::gives_no_frame;
}

bool LiveCamera::read(cv::OutputArray image)
{
    // The base class is named explicitly; a plain read would call this override again without end.
    if (cv::VideoCapture::read(image) && !image.empty()) {
        frames_read_++;
        return true;
    }
    // Leaves no earlier picture behind that the caller could take for a new frame.
    image.release();
    // Only the first failure is recorded. Frames count from 0, so after five delivered frames (0
    // to 4) the message names frame 5.
    if (stopped_.empty())
        stopped_ = "frame " + std::to_string(frames_read_) + " of " + name_ +
                   " cannot be read: the camera stopped delivering frames";
    return false;
}

LiveCamera &LiveCamera::operator>>(cv::Mat &image)
{
    // Goes through read, so that both ways of fetching a frame share the count and the message;
    // here a failure shows as an empty image.
    read(image);
    return *this;
}

} // namespace huespot
