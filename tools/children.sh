# Sourced by the tools that start programs in the background: each start goes into pids, in
# the order started, and end_children ends them all.
pids=()

# The last started first, each waited for: Quorlin ends, closing its port and its lock, while
# its display and its board are still there; without its display it would die without either.
# Then every other job: a signal between a start and the note of its process ID would leave
# it out, and the wait would wait for it.
end_children() {
    local i pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    for pid in $(jobs -p); do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
