# Makes the Windows icon file (.ico) of the installer and the Start menu entry from the PNG pictures
# of the application's icon that the build renders (assets/desktop: 48, 128 and 256 px). Each
# picture becomes one entry of the icon, kept as PNG, which Windows reads since Vista.
#
#   pwsh packaging/windows/make-icon.ps1 -Output quor.ico -Png a-48.png,a-128.png,a-256.png
param(
    [Parameter(Mandatory = $true)] [string] $Output,
    [Parameter(Mandatory = $true)] [string[]] $Png
)
$ErrorActionPreference = 'Stop'

$images = foreach ($path in $Png) {
    $bytes = [System.IO.File]::ReadAllBytes((Resolve-Path -LiteralPath $path).Path)
    if ($bytes.Length -lt 24 -or [System.BitConverter]::ToString($bytes, 0, 8) -ne '89-50-4E-47-0D-0A-1A-0A') {
        throw "$path is not a PNG picture"
    }
    # The header chunk comes first: width and height, big-endian, at bytes 16 and 20.
    $width = [int]$bytes[16] * 16777216 + [int]$bytes[17] * 65536 + [int]$bytes[18] * 256 + [int]$bytes[19]
    $height = [int]$bytes[20] * 16777216 + [int]$bytes[21] * 65536 + [int]$bytes[22] * 256 + [int]$bytes[23]
    if ($width -lt 1 -or $width -gt 256 -or $height -lt 1 -or $height -gt 256) {
        throw "$path is $width x $height; an icon entry is at most 256 x 256"
    }
    [pscustomobject]@{ Bytes = $bytes; Width = $width; Height = $height }
}

$stream = [System.IO.MemoryStream]::new()
$writer = [System.IO.BinaryWriter]::new($stream)
# The directory: reserved, type 1 (icon), number of entries; then 16 bytes per entry.
$writer.Write([UInt16]0)
$writer.Write([UInt16]1)
$writer.Write([UInt16]$images.Count)
$offset = 6 + 16 * $images.Count
foreach ($image in $images) {
    $writer.Write([byte]($image.Width % 256))  # 256 is written as 0
    $writer.Write([byte]($image.Height % 256))
    $writer.Write([byte]0)                     # no palette
    $writer.Write([byte]0)                     # reserved
    $writer.Write([UInt16]1)                   # colour planes
    $writer.Write([UInt16]32)                  # bits per pixel
    $writer.Write([UInt32]$image.Bytes.Length)
    $writer.Write([UInt32]$offset)
    $offset += $image.Bytes.Length
}
foreach ($image in $images) {
    $writer.Write([byte[]]$image.Bytes)
}
$writer.Flush()
$target = $ExecutionContext.SessionState.Path.GetUnresolvedProviderPathFromPSPath($Output)
[System.IO.File]::WriteAllBytes($target, $stream.ToArray())
Write-Host "Wrote $Output with $($images.Count) pictures"
