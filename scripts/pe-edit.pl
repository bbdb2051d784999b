#!/usr/bin/perl
# pe-edit.pl OPERATION IN OUT [ARGUMENT]: a copy of a 32-bit PE file with one thing changed, for
# scripts/check-win32.sh: unsort (two export names swapped, out of order), forward NAME (that
# export forwarded to a DLL that is not there), shorter (the .hostfns list one name shorter,
# its count to match), rename SECTION (the section renamed), address NAME=VALUE (the section
# NAME placed at the address VALUE, in hex).
use strict;
use warnings;
my ($op, $in, $out, $arg) = @ARGV;
open(my $fh, '<:raw', $in) or die "$in: $!";
local $/;
my $b = <$fh>;
close $fh;
my $u32 = sub { unpack('V', substr($b, $_[0], 4)) };
my $u16 = sub { unpack('v', substr($b, $_[0], 2)) };
my $pe = $u32->(0x3C);
my $count = $u16->($pe + 6);
my $table = $pe + 24 + $u16->($pe + 20);
my @sections = map { my $e = $table + 40 * $_;
  { name => unpack('Z8', substr($b, $e, 8)), entry => $e, vsize => $u32->($e + 8), va => $u32->($e + 12),
    raw => $u32->($e + 20) } } 0 .. $count - 1;
my $off = sub {
  my $rva = shift;
  for my $s (@sections) { return $s->{raw} + $rva - $s->{va} if $rva >= $s->{va} && $rva < $s->{va} + $s->{vsize}; }
  die "rva $rva in no section";
};
my $exports = $off->($u32->($pe + 24 + 96));
my $names = $off->($u32->($exports + 32));
my $ordinals = $off->($u32->($exports + 36));
my $n = $u32->($exports + 24);
my $name_of = sub { my $at = $off->($u32->($names + 4 * $_[0])); unpack('Z*', substr($b, $at, 4096)) };
if ($op eq 'unsort') {
  # The first and last names change places, each keeping its function: out of order.
  for my $t ([$names, 4], [$ordinals, 2]) {
    my ($at, $w) = @$t;
    my $first = substr($b, $at, $w);
    substr($b, $at, $w) = substr($b, $at + $w * ($n - 1), $w);
    substr($b, $at + $w * ($n - 1), $w) = $first;
  }
} elsif ($op eq 'forward') {
  # The export named ARGUMENT forwarded to the text the export directory's name field points
  # at, "host.exe": to the function "exe" of a host.dll that is not there.
  my ($index) = grep { $name_of->($_) eq $arg } 0 .. $n - 1;
  defined $index or die "no export $arg";
  my $function = $u16->($ordinals + 2 * $index);
  substr($b, $off->($u32->($exports + 28)) + 4 * $function, 4) = pack('V', $u32->($exports + 12));
} elsif ($op eq 'shorter') {
  # The .hostfns list without its last name, its count one less to match.
  my ($s) = grep { $_->{name} eq '.hostfns' } @sections;
  my $list = substr($b, $s->{raw}, $s->{vsize});
  my $names_count = unpack('V', $list);
  my @all = split(/\0/, substr($list, 4), $names_count + 1);
  pop @all;
  pop @all;
  my $shorter = pack('V', $names_count - 1) . join('', map { "$_\0" } @all) . "\0";
  substr($b, $s->{raw}, $s->{vsize}) = $shorter . ("\0" x ($s->{vsize} - length $shorter));
} elsif ($op eq 'rename') {
  my ($s) = grep { $_->{name} eq $arg } @sections;
  substr($b, $s->{entry}, 8) = pack('a8', substr($arg, 0, 7) . 'X');
} elsif ($op eq 'address') {
  # The section NAME placed at the address VALUE (ARGUMENT NAME=VALUE, the value in hex).
  my ($name, $value) = split(/=/, $arg);
  my ($s) = grep { $_->{name} eq $name } @sections;
  defined $s or die "no section $name";
  substr($b, $s->{entry} + 12, 4) = pack('V', hex($value));
} else {
  die "unknown operation $op";
}
open($fh, '>:raw', $out) or die "$out: $!";
print $fh $b;
close $fh;
