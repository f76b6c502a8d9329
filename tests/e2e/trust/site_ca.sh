#!/bin/bash
# Makes a site CA and signing certificates with the real openssl, the way a
# packaging team would, in the folder $1:
#   ca.pem ca.key          the site CA (RSA 2048)
#   keyring.pem            what a machine trusts: the CA alone
#   rsa ecdsa256 ecdsa384  signers issued by the CA ({name}.pem, {name}.key)
#   weak                   a signer with a 1024-bit RSA key
#   expired                a signer whose validity ended in 2020
#   revoked                a signer the CA has revoked (keyring.crl lists it)
#   nosign                 a signer whose key usage lacks digitalSignature
#   stranger               a self-signed signer no keyring holds
set -euo pipefail
cd "$1"
cat > ca.cnf <<CNF
[req]
distinguished_name = dn
[dn]
[ca]
default_ca = site
[site]
dir = .
database = index.txt
new_certs_dir = .
serial = serial
crlnumber = crlnumber
default_md = sha256
default_crl_days = 30
policy = anything
unique_subject = no
[anything]
organizationName = optional
commonName = supplied
[ca_ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
[signer_ext]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
[nosign_ext]
basicConstraints = CA:FALSE
keyUsage = critical, keyEncipherment
CNF
: > index.txt
echo 1000 > serial
echo 1000 > crlnumber
openssl req -x509 -config ca.cnf -extensions ca_ext -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem \
  -subj "/O=Site/CN=Site CA" -days 3650 2> /dev/null
cp ca.pem keyring.pem

# issue NAME EXTENSIONS KEY-OPTIONS -- CA-OPTIONS: a key made with genpkey,
# certified by the site CA.
issue() {
  local name=$1 ext=$2
  shift 2
  local keyopts=()
  while [ "$1" != -- ]; do
    keyopts+=("$1")
    shift
  done
  shift
  openssl genpkey "${keyopts[@]}" -out "$name.key" 2> /dev/null
  openssl req -config ca.cnf -new -key "$name.key" -out "$name.csr" -subj "/O=Site/CN=Packaging $name"
  openssl ca -batch -notext -config ca.cnf -cert ca.pem -keyfile ca.key -in "$name.csr" -out "$name.pem" \
    -extensions "$ext" "$@" 2> /dev/null
}
issue rsa signer_ext -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -- -days 30
issue ecdsa256 signer_ext -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -- -days 30
issue ecdsa384 signer_ext -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -- -days 30
issue weak signer_ext -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -- -days 30
issue expired signer_ext -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -- -startdate 20200101000000Z -enddate 20200201000000Z
issue revoked signer_ext -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -- -days 30
issue nosign nosign_ext -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -- -days 30
openssl ca -config ca.cnf -cert ca.pem -keyfile ca.key -revoke revoked.pem 2> /dev/null
openssl ca -config ca.cnf -cert ca.pem -keyfile ca.key -gencrl -out keyring.crl 2> /dev/null
openssl req -x509 -config ca.cnf -extensions signer_ext -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout stranger.key \
  -out stranger.pem -subj "/O=Site/CN=Packaging stranger" -days 30 2> /dev/null
