#!/usr/bin/perl
# Writes two C++ tables taken from the library of the ExifTool the program
# runs, sorted by bytes, for a save that hands ExifTool only the tags it can
# place:
# - the tag names ExifTool writes when given the name alone: the names with a
#   writable definition that is not protected. ExifTool refuses any other name
#   with a warning ("not defined", "protected for writing");
# - for a name that ExifTool defines in more than one place, the values the
#   definitions it would write take, where they take only some: a lookup of
#   printed values, whole numbers, an XMP structure. A tag read in one place
#   (the header of a BMP, a camera's maker note) may carry a value the
#   definition written under its name cannot take, and ExifTool then refuses
#   it with a warning. Each line is the name, then "P" when the tag is refused
#   only if no preferred definition takes the value, "A" when it is refused if
#   any definition refuses it (none is preferred: ExifTool creates none), then
#   the definitions' kinds of value:
#     "L" and the printed values, each preceded by \x1f: a lookup;
#     "I": a whole number (also hexadecimal or a decimal number it rounds);
#     "S": an XMP structure, given in braces.
#   Definitions are separated by \x1e.
#
# The choice of definitions follows ExifTool's own SetNewValue: the writable,
# unprotected definitions of the name, of which those of the highest write
# priority are created, less those to avoid where there are others.
#
#   perl tools/exiftool_placement.pl /usr/bin/exiftool WRITABLE.inc PLACEMENT.inc
use strict;
use warnings;
use File::Basename qw(dirname);

@ARGV == 3 or die "usage: $0 EXIFTOOL WRITABLE_OUTPUT PLACEMENT_OUTPUT\n";
my ($exiftool, $writable_output, $placement_output) = @ARGV;

# The library beside the script (a bundle), else the system's.
unshift @INC, dirname($exiftool) . '/lib';
require Image::ExifTool;
require Image::ExifTool::TagLookup;
Image::ExifTool::LoadAllTables();
my $et = Image::ExifTool->new;
my $write_priority = $$et{WRITE_PRIORITY};

# Every name with the number of places ExifTool reads it from.
my %definitions;
no warnings 'once';
foreach my $table_name (keys %Image::ExifTool::allTables) {
    my $table = Image::ExifTool::GetTagTable($table_name);
    Image::ExifTool::XMP::AddFlattenedTags($table) if $$table{GROUPS} and $$table{GROUPS}{0} eq 'XMP';
    foreach my $id (Image::ExifTool::TagTableKeys($table)) {
        ++$definitions{$$_{Name}} foreach Image::ExifTool::GetTagInfoList($table, $id);
    }
}

# As SetNewValue: a definition is written only through its table's write
# procedure and when writable.
sub writable {
    my ($info) = @_;
    my $table = $$info{Table} or return 0;
    my $proc = $$table{WRITE_PROC};
    $proc = Image::ExifTool::GetTagTable($$table{SRC_TABLE})->{WRITE_PROC} if not $proc and $$table{SRC_TABLE};
    {
        no strict 'refs';
        return 0 unless $proc and &$proc();
    }
    return 1 if $$info{Writable};
    return $$table{WRITABLE} && !defined $$info{Writable} && !$$info{SubDirectory};
}

sub write_group {
    my ($info) = @_;
    return $$info{WriteGroup} || $$info{Table}{WRITE_GROUP} || $et->GetGroup($info, 0);
}

sub priority {
    my ($info) = @_;
    my $group0 = $et->GetGroup($info, 0);
    my $write_group = write_group($info);
    my $priority = ($$info{Avoid} and $$info{WriteAlso})
        ? 0
        : ($$write_priority{lc $write_group} || $$write_priority{lc $group0} || 0);
    my $preferred = defined $$info{Preferred} ? $$info{Preferred} : $$info{Table}{PREFERRED};
    return $priority + ($preferred || 0);
}

# The kind of value a definition takes, as its inverse conversions and its
# check let it through; undef where anything may pass (code, a list, a
# bit mask, a lookup with a fallback).
sub kind {
    my ($info) = @_;
    return 'S' if $$info{Struct};
    return undef if $$info{List} or $$info{WriteAlso} or $$info{RawConvInv};
    my $count = $$info{Count};
    return undef if defined $count and $count != 1;
    my $conv = $$info{PrintConv};
    if (defined $conv) {
        return undef if exists $$info{PrintConvInv} or $$info{PrintConvList};
        return undef unless ref $conv eq 'HASH';
        return undef if $$conv{OTHER} or $$conv{BITMASK} or $$info{ValueConv} or $$info{ValueConvInv};
        my @values = map { $$conv{$_} } grep { $_ ne 'Notes' } sort keys %$conv;
        return undef if grep { !defined $_ or ref $_ or /[\x1e\x1f"\\\x00-\x1f]/ } @values;
        return join("\x1f", 'L', @values);
    }
    return undef if $$info{ValueConv} or $$info{ValueConvInv};
    my $format = $$info{Writable} || $$info{Table}{WRITABLE};
    $format = $$info{Format} || $$info{Table}{FORMAT} if not defined $format or $format eq '1';
    return undef unless defined $format and $format =~ /^int\d+[su]$/;
    return undef unless $$info{Table}{CHECK_PROC};
    return 'I';
}

my (%writable_names, %placement);
foreach my $name (sort keys %definitions) {
    my @candidates = grep { writable($_) } Image::ExifTool::TagLookup::FindTagInfo($name);
    @candidates = grep { !($$_{Protected} and $$_{Protected} & 0x02) } @candidates;
    next unless @candidates;
    $name =~ /^[A-Za-z0-9_-]+$/ or die "unexpected tag name '$name'\n";
    $writable_names{$name} = 1;

    # The preferred definitions: the highest priority, less those to avoid
    # while others remain, else the next best that need not be avoided, are
    # not permanent and are no maker note's; none when that priority is 0.
    my %priority = map { $_ => priority($_) } @candidates;
    my $highest = (sort { $b <=> $a } values %priority)[0];
    my @preferred = $highest ? grep { $priority{$_} == $highest } @candidates : ();
    my @kept = grep { !$$_{Avoid} } @preferred;
    if (@kept) {
        @preferred = @kept;
    } elsif (@preferred and $highest < 1000) {
        my @next = grep {
            my $permanent = defined $$_{Permanent} ? $$_{Permanent} : $$_{Table}{PERMANENT};
            $priority{$_} and $priority{$_} != $highest and !$$_{Avoid} and !$permanent
                and write_group($_) ne 'MakerNotes'
        } @candidates;
        my $next_highest = (sort { $b <=> $a } map { $priority{$_} } @next)[0];
        @preferred = grep { $priority{$_} == $next_highest } @next if @next;
    }

    my ($mode, @judged);
    if (@preferred) {
        ($mode, @judged) = ('P', @preferred);
    } else {
        ($mode, @judged) = ('A', @candidates);
    }
    # A name defined once is read where it is written: its values fit.
    next if $definitions{$name} < 2;
    my @kinds = map { kind($_) } @judged;
    if ($mode eq 'P') {
        next if grep { !defined } @kinds;
    } else {
        @kinds = grep { defined } @kinds;
        next unless @kinds;
    }
    my %unique = map { $_ => 1 } @kinds;
    $placement{$name} = join("\x1e", $mode, sort keys %unique);
}

my $version = $Image::ExifTool::VERSION;

sub write_table {
    my ($output, @lines) = @_;
    my $temporary = "$output.tmp";
    open(my $out, '>', $temporary) or die "cannot write $temporary: $!\n";
    print $out "// Generated by tools/exiftool_placement.pl from ExifTool $version; do not edit.\n";
    print $out "$_,\n" foreach @lines;
    close($out) or die "cannot write $temporary: $!\n";
    rename($temporary, $output) or die "cannot rename $temporary: $!\n";
}

# A C++ string literal of bytes.
sub literal {
    my ($text) = @_;
    $text =~ s/([\\"])/\\$1/g;
    $text =~ s/([\x00-\x1f\x7f-\xff])/sprintf('\\x%02x""', ord $1)/ge;
    return "\"$text\"";
}

write_table($writable_output, map { literal($_) } sort keys %writable_names);
write_table($placement_output,
    map { '{ ' . literal($_) . ', ' . literal($placement{$_}) . ' }' } sort keys %placement);
