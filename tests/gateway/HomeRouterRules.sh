# The home router of the real-router tests, as far as both of them build it
# alike: its nftables rules and the configuration of its daemon, Debian's
# miniupnpd. Sourced, not run; the caller defines in_router and fail.

# The tables and chains the daemon fills, chains before the rules that jump to
# them. As a home router does, it lets out what the LAN starts, under the WAN
# address, and lets in only the answers and what the daemon opens. The chains
# are of the inet family, so they hold for IPv4 and IPv6 alike: the daemon
# puts its IPv4 forwardings into the nat chains and both its IPv4 openings and
# its IPv6 pinholes into MINIUPNPD. It leaves them behind when it ends, so
# each run of it starts from fresh rules. The input chain lets everything
# reach the router itself; a test may add to it.
reset_home_router_rules() {
    in_router nft flush ruleset
    in_router nft -f - <<'EOF'
table inet filter {
    chain MINIUPNPD {
    }
    chain input {
        type filter hook input priority 0; policy accept;
    }
    chain forward {
        type filter hook forward priority 0; policy drop;
        ct state established,related accept
        iifname "rlan" oifname "rwan" accept
        jump MINIUPNPD
    }
}
table inet nat {
    chain PREROUTING_MINIUPNPD {
    }
    chain POSTROUTING_MINIUPNPD {
    }
    chain prerouting {
        type nat hook prerouting priority -100; policy accept;
        jump PREROUTING_MINIUPNPD
    }
    chain postrouting {
        type nat hook postrouting priority 100; policy accept;
        jump POSTROUTING_MINIUPNPD
        oifname "rwan" masquerade
    }
}
EOF
}

# write_daemon_config <upnp yes|no> <natpmp yes|no> <LAN network> [line...]:
# miniupnpd.conf in the current folder, for a daemon that serves the LAN
# side (rlan), maps and opens on the WAN side (rwan) into the chains above,
# keeps its leases in the current folder, and in secure mode lets a LAN host
# ask only for itself; the lines given are added. NAT-PMP comes with PCP
# (one switch turns on both).
write_daemon_config() {
    local upnp=$1 natpmp=$2 network=$3
    shift 3
    {
        cat <<EOF
ext_ifname=rwan
listening_ip=rlan
port=0
enable_upnp=$upnp
enable_natpmp=$natpmp
secure_mode=yes
lease_file=$PWD/leases
upnp_table_name=filter
upnp_nat_table_name=nat
upnp_forward_chain=MINIUPNPD
upnp_nat_chain=PREROUTING_MINIUPNPD
upnp_nat_postrouting_chain=POSTROUTING_MINIUPNPD
uuid=5f1c2a9e-3b7d-4e60-9a41-6c2d8e0b7f13
EOF
        local line
        for line in "$@"; do
            echo "$line"
        done
        echo "allow 1024-65535 $network 1024-65535"
        echo "deny 0-65535 0.0.0.0/0 0-65535"
    } > miniupnpd.conf
}
