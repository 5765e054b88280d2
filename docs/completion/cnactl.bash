# bash completion for cnactl and cnasim: command words, setting names and
# option names. Installed as share/bash-completion/completions/cnactl and
# .../cnasim.

_cnactl() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    local options="-j --json -p --pretty -v --verbose --version --demo --demo-file --in-place --host --log-level --log-file --help"
    case $prev in
        --demo-file|--log-file) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --host) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --log-level) COMPREPLY=($(compgen -W "debug info warning error off" -- "$cur")); return ;;
    esac
    local words=() i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -*) ;;
            *) words+=("${COMP_WORDS[i]}") ;;
        esac
    done
    local settings="checksum large-send giant-send rss header-data-split jumbo wol mac flow-control pfc dcbx fc-cos bandwidth tx-queue rx-queue interrupt-moderation promiscuous rate-control"
    local list=""
    case "${words[0]}" in
        "") list="help version status-codes adapters adapter ports port interfaces interface teams team vlans" ;;
        help) list="version status-codes adapters adapter ports port interfaces interface teams team vlans" ;;
        adapter)
            case ${#words[@]} in
                2) list="alias mac-alias flash" ;;
                3) [[ ${words[2]} == alias ]] && list="set clear" ;;
                4) [[ ${words[2]} == mac-alias ]] && list="set clear" ;;
            esac ;;
        port)
            case ${#words[@]} in
                2) list="enable disable alias settings get set stats dcbx fcoe beacon test" ;;
                3) case ${words[2]} in
                       alias) list="set clear" ;;
                       get|set) list=$settings ;;
                       beacon) list="on off" ;;
                       test) list="ping loopback" ;;
                   esac ;;
            esac ;;
        team) [[ ${#words[@]} == 1 ]] && list="create delete" ;;
        vlans) [[ ${#words[@]} == 2 ]] && list="set" ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    else
        COMPREPLY=($(compgen -W "$list" -- "$cur"))
    fi
}

_cnasim() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local words=() i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -*) ;;
            *) words+=("${COMP_WORDS[i]}") ;;
        esac
    done
    local list=""
    case "${words[0]}" in
        "") list="new env check show flash fault" ;;
        new|env|check) [[ ${#words[@]} == 1 ]] && { COMPREPLY=($(compgen -d -- "$cur")); return; } ;;
        show)
            case ${#words[@]} in
                1) COMPREPLY=($(compgen -d -- "$cur")); return ;;
                2) list="registry wmi interfaces devices iphelper zel machine" ;;
                3) [[ ${words[2]} == wmi ]] && list="root/wmi root/cimv2" ;;
            esac ;;
        flash)
            case ${#words[@]} in
                1) COMPREPLY=($(compgen -d -- "$cur")); return ;;
                3) list="read patch" ;;
            esac ;;
        fault)
            case ${#words[@]} in
                1) COMPREPLY=($(compgen -d -- "$cur")); return ;;
                2) list="list areas set clear" ;;
            esac ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "-j --json -p --pretty --help" -- "$cur"))
    else
        COMPREPLY=($(compgen -W "$list" -- "$cur"))
    fi
}

complete -F _cnactl cnactl
complete -F _cnasim cnasim
