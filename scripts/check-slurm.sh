#!/usr/bin/env bash
# Runs one job list as a Slurm job array on this machine, as a cluster runs
# it: a munged, slurmctld and slurmd of its own (a generated configuration,
# free ports, state and spool folders in a scratch folder, the CPUs slurmd
# finds), four array tasks each running `--shard $SLURM_ARRAY_TASK_ID/4`.
# Their outputs must be byte for byte those of one --jobs run of the list.
# The daemons run as root; elsewhere, or where no munge key can be made, it
# says so on one line and skips. It stops the daemons it started, by their
# process ids, on every exit.
# Usage: scripts/check-slurm.sh [flatora-extract, default build/test/src/app/flatora-extract]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
extract=$(realpath "${1:-$root/build/test/src/app/flatora-extract}")
[[ -x $extract ]] || { echo "check-slurm: no program $extract" >&2; exit 1; }

# Every wait is bounded, in seconds.
readonly DAEMON_START_LIMIT=30   # a daemon answering, the node idle
readonly ARRAY_LIMIT=180         # the four tasks done, on a machine of 2 CPUs too
readonly STOP_LIMIT=10           # a daemon gone after SIGTERM, the job cancelled
readonly SHARDS=4

skip() { echo "check-slurm: skipped, $*"; exit 0; }
[[ $(id -u) -eq 0 ]] || skip "it needs root to start munged, slurmctld and slurmd"
"$root/scripts/install-deps.sh"   # munge, slurmctld, slurmd and slurm-client among them
for program in munged mungekey slurmctld slurmd sbatch squeue scontrol scancel sinfo; do
  command -v "$program" >/dev/null || { echo "check-slurm: no $program after scripts/install-deps.sh" >&2; exit 1; }
done

scratch=$(mktemp -d /tmp/flatora-slurm.XXXXXX)
munged_pid="" slurmctld_pid="" slurmd_pid="" job=""

# Sends SIGTERM to a daemon this script started, then SIGKILL if it is still
# there after STOP_LIMIT; reaps it.
stop() {
  local pid=$1 end=$((SECONDS + STOP_LIMIT))
  [[ -n $pid ]] || return 0
  kill -TERM "$pid" 2>/dev/null || true
  while running "$pid" && ((SECONDS < end)); do sleep 0.1; done
  running "$pid" && kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
}
# A child that exited stays a zombie until reaped: not running.
running() { [[ -r /proc/$1/stat ]] && [[ $(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null) != Z ]]; }

cleanup() {
  local status=$?
  set +e
  if [[ -n $job && -n $slurmctld_pid ]]; then
    timeout "$STOP_LIMIT" scancel "$job" 2>/dev/null
    local end=$((SECONDS + STOP_LIMIT))
    while [[ -n $(timeout "$STOP_LIMIT" squeue -h -j "$job" -o %i 2>/dev/null) ]] && ((SECONDS < end)); do
      sleep 0.2
    done
  fi
  stop "$slurmd_pid"
  stop "$slurmctld_pid"
  stop "$munged_pid"
  rm -rf "$scratch"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

fail() {
  echo "check-slurm: $*" >&2
  for log in "$scratch"/munge/munged.out "$scratch"/slurmctld.out "$scratch"/slurmd.out "$scratch"/array/task-*.out; do
    [[ -s $log ]] && { echo "--- ${log#"$scratch"/} (last lines)" >&2; tail -n 15 "$log" >&2; }
  done
  exit 1
}

# Calls "$@" until it succeeds, for at most LIMIT seconds, while the daemon
# PID runs.
wait_for() {
  local limit=$1 pid=$2 what=$3; shift 3
  local end=$((SECONDS + limit))
  until "$@"; do
    running "$pid" || fail "$what: the daemon stopped"
    ((SECONDS < end)) || fail "$what: not within $limit s"
    sleep 0.2
  done
}

# Sets port to a TCP port on which nothing listens on this machine and that
# no earlier call gave.
taken_ports=" "
free_port() {
  for _ in $(seq 200); do
    port=$((20000 + RANDOM % 40000))
    [[ $taken_ports == *" $port "* ]] && continue
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
    taken_ports+="$port "
    return
  done
  fail "no free TCP port found"
}

# Only this script's configuration, whatever Slurm the caller uses.
while read -r name; do unset "$name"; done < <(compgen -e SLURM_ || true)

# munge, with a key of its own; munged wants its socket's folders open to
# all for search.
chmod 711 "$scratch"
mkdir -m 711 "$scratch/munge"
socket="$scratch/munge/munge.socket"
mungekey --create --keyfile="$scratch/munge/munge.key" >/dev/null 2>&1 || skip "no munge key can be made"
munged --foreground --socket="$socket" --key-file="$scratch/munge/munge.key" \
       --pid-file="$scratch/munge/munged.pid" --log-file="$scratch/munge/munged.log" \
       --seed-file="$scratch/munge/munged.seed" >"$scratch/munge/munged.out" 2>&1 &
munged_pid=$!
wait_for "$DAEMON_START_LIMIT" "$munged_pid" "munged" test -S "$socket"

# The configuration: one node, this machine, with the CPUs slurmd finds.
node=$(hostname -s)
found=$(timeout 30 slurmd -C) || fail "slurmd -C failed"
cpus=""
for key in CPUs Boards SocketsPerBoard CoresPerSocket ThreadsPerCore; do
  [[ $found =~ (^|[[:space:]])$key=([0-9]+) ]] && cpus+="$key=${BASH_REMATCH[2]} "
done
[[ $cpus == CPUs=* ]] || fail "slurmd -C gave no CPU count: $found"
mkdir "$scratch/state" "$scratch/spool" "$scratch/single" "$scratch/array"
: > "$scratch/plugstack.conf"
free_port; controller_port=$port
free_port; node_port=$port
export SLURM_CONF="$scratch/slurm.conf"
cat > "$SLURM_CONF" <<EOF
ClusterName=flatora
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/slurmctld.log
SlurmdLogFile=$scratch/slurmd.log
PlugStackConfig=$scratch/plugstack.conf
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
NodeName=$node NodeAddr=127.0.0.1 ${cpus}State=UNKNOWN
PartitionName=check Nodes=$node Default=YES MaxTime=10 State=UP
EOF

(cd "$scratch" && exec slurmctld -D -f "$SLURM_CONF") >"$scratch/slurmctld.out" 2>&1 &
slurmctld_pid=$!
controller_up() { timeout 5 scontrol ping 2>/dev/null | grep -q 'is UP'; }
wait_for "$DAEMON_START_LIMIT" "$slurmctld_pid" "slurmctld" controller_up

(cd "$scratch" && exec slurmd -D -N "$node" -f "$SLURM_CONF") >"$scratch/slurmd.out" 2>&1 &
slurmd_pid=$!
node_idle() { [[ $(timeout 5 sinfo -h -n "$node" -o %T 2>/dev/null) == idle ]]; }
wait_for "$DAEMON_START_LIMIT" "$slurmd_pid" "slurmd: node $node idle" node_idle

# The job list: rectangles, parallelograms and four-point quadrilaterals
# from a bitmap and a JPEG, bitmaps and PNGs out; comments and blank lines
# count as lines, so the shards hold different numbers of jobs.
sources="$scratch/sources"
mkdir "$sources"
convert -size 97x61 gradient:'#204080-#e0c020' -fill '#cc3300' -draw 'circle 40,30 55,38' "BMP3:$sources/wall.bmp"
convert -size 80x64 plasma:fractal -seed 7 -quality 85 "$sources/floor photo.jpg"
list="$scratch/walls.txt"
cat > "$list" <<EOF
# mode    source                       output       points
rect      $sources/wall.bmp            a.bmp        3 4 90 58
free      "$sources/floor photo.jpg"   b.png        5 3 70 9 75 60 2 50

parallel  $sources/wall.bmp            c.bmp        10 5 80 12 85 55
vertical  "$sources/floor photo.jpg"   d.bmp        4 4 60 10 0 50
rect      "$sources/floor photo.jpg"   e.png        0 0 80 64
# a comment between jobs
free      $sources/wall.bmp            f.bmp        8 6 88 2 92 57 3 52
parallel  "$sources/floor photo.jpg"   g.png        20 10 70 20 60 60
rect      $sources/wall.bmp            h.png        50 30 51 31
free      $sources/wall.bmp            i.bmp        0 0 96 0 96 60 0 60
EOF

(cd "$scratch/single" && timeout "$ARRAY_LIMIT" "$extract" --jobs "$list" > "$scratch/single.txt") ||
  fail "the single --jobs run failed"

job=$(timeout 30 sbatch --parsable --array=1-$SHARDS --chdir="$scratch/array" --output="$scratch/array/task-%a.out" \
             --job-name=flatora-shards \
             --wrap "exec '$extract' --jobs '$list' --shard \$SLURM_ARRAY_TASK_ID/$SHARDS") ||
  fail "sbatch refused the array"
job=${job%%;*}
started=$SECONDS
array_done() {
  local queued
  queued=$(timeout 10 squeue -h -j "$job" -o %i) || fail "squeue failed on job $job"
  [[ -z $queued ]]
}
wait_for "$ARRAY_LIMIT" "$slurmctld_pid" "job array $job" array_done
echo "check-slurm: array of $SHARDS tasks ran in $((SECONDS - started)) s"

# Every task completed with status 0.
shown=$(timeout 10 scontrol -o show job "$job") || fail "scontrol cannot show job $job"
states=""
while read -r line; do
  [[ $line =~ ArrayTaskId=([0-9]+) ]] && states+="${BASH_REMATCH[1]}"
  [[ $line =~ JobState=([A-Z_]+) ]] && states+=" ${BASH_REMATCH[1]}"
  [[ $line =~ ExitCode=([0-9:]+) ]] && states+=" ${BASH_REMATCH[1]}"
  states+=$'\n'
done <<<"$shown"
expected=""
for k in $(seq $SHARDS); do expected+="$k COMPLETED 0:0"$'\n'; done
[[ $(sort -n <<<"$states") == "$(sort -n <<<"$expected")" ]] || fail "the array tasks ended as: $states"

# The same files, byte for byte, and the same result lines.
(cd "$scratch/single" && ls) > "$scratch/single.files"
(cd "$scratch/array" && ls -I 'task-*.out') > "$scratch/array.files"
diff "$scratch/single.files" "$scratch/array.files" >&2 || fail "the array wrote other files than the single run"
jobs=$(grep -cvE '^[[:space:]]*(#|$)' "$list")
[[ $(wc -l < "$scratch/single.files") -eq $jobs ]] || fail "the single run wrote $(wc -l < "$scratch/single.files") files, not $jobs"
while read -r name; do
  cmp "$scratch/single/$name" "$scratch/array/$name" >&2 || fail "$name differs from the single run's"
done < "$scratch/single.files"
diff <(sort "$scratch/single.txt") <(cat "$scratch"/array/task-*.out | sort) >&2 ||
  fail "the tasks' result lines are not the single run's"
for k in $(seq $SHARDS); do
  [[ -s $scratch/array/task-$k.out ]] || fail "task $k ran no job"
done
echo "check-slurm: $SHARDS shards under Slurm wrote the single run's $(wc -l < "$scratch/single.files") files"
