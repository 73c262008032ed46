/*
 * reply_rule - how a peer answers a target frame, for linkpeer and the peer
 * firmware alike:
 *   value1 = x1 - frame_width / 2   the largest blob's offset from the
 *                                   frame centre, in pixels
 *   value2 = pan                    a pan angle in degrees that follows the
 *                                   blob: pan += gain * value1, held within
 *                                   +-REPLY_PAN_LIMIT_DEG, starting at 0
 * The pan stays as it was when value1 is not finite (x1 NaN or infinite).
 * The arithmetic is in double and rounded to float for the reply record,
 * so every peer built on this answers bit for bit the same.
 *
 * Written for a microcontroller as much as for Linux: header only, no heap,
 * no stdio and no maths library.
 */
#ifndef REPLY_RULE_H
#define REPLY_RULE_H

#ifdef __cplusplus
extern "C" {
#endif

#define REPLY_PAN_LIMIT_DEG 90.0

/* The rule's settings and the pan it carries from frame to frame. Change
 * the pan only through reply_rule_answer. */
typedef struct reply_rule {
    double frame_width; /* pixels */
    double gain;        /* degrees of pan per pixel of offset */
    double pan;         /* degrees, within +-REPLY_PAN_LIMIT_DEG */
} reply_rule;

/* Sets the rule up with the pan at 0. Cannot fail. */
static inline void reply_rule_init(reply_rule *rule, double frame_width,
                                   double gain)
{
    rule->frame_width = frame_width;
    rule->gain = gain;
    rule->pan = 0;
}

/* Sets *value1 and *value2 to the reply to a frame whose largest blob is at
 * x1, moving the pan. Cannot fail. */
static inline void reply_rule_answer(reply_rule *rule, float x1, float *value1,
                                     float *value2)
{
    const float offset = (float)(x1 - rule->frame_width / 2);
    if (__builtin_isfinite(offset)) {
        double pan = rule->pan + rule->gain * offset;
        /* Written so that a NaN pan, too, ends at the upper limit. */
        if (!(pan <= REPLY_PAN_LIMIT_DEG))
            pan = REPLY_PAN_LIMIT_DEG;
        else if (pan < -REPLY_PAN_LIMIT_DEG)
            pan = -REPLY_PAN_LIMIT_DEG;
        rule->pan = pan;
    }
    *value1 = offset;
    *value2 = (float)rule->pan;
}

#ifdef __cplusplus
}
#endif

#endif
