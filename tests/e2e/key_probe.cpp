// key_probe: shows a window titled "key_probe" and prints, one line each,
// the code that cv::waitKey returns for every key that reaches it, so that
// a test can learn what this platform's highgui makes of a key press.
// Ends after 20 s or on SIGTERM.
#include <opencv2/core.hpp>
#include <opencv2/highgui.hpp>

#include <cstdio>

int main()
{
    const cv::Mat black(120, 160, CV_8UC3, cv::Scalar::all(0));
    cv::imshow("key_probe", black);
    for (int waited = 0; waited < 20000; waited += 30) {
        const int key = cv::waitKey(30);
        if (key != -1) {
            std::printf("%d\n", key);
            std::fflush(stdout);
        }
    }
    return 0;
}
