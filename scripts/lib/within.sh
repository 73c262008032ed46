# shellcheck shell=bash
# within SECONDS CMD...: runs CMD every 0.05 s until it succeeds; fails
# once SECONDS have passed without.
within() {
    local deadline=$((${EPOCHREALTIME/./} + $1 * 1000000))
    shift
    until "$@"; do
        [ "${EPOCHREALTIME/./}" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}
