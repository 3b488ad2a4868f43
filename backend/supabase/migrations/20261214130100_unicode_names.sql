-- Names by the Unicode properties rather than a hand list. Characters that are
-- Default_Ignorable_Code_Point or of general category Cf render as nothing (or change how
-- their neighbours render), so they are removed wherever they stand, except where they are part
-- of what the name shows: variation selectors after a visible character, zero-width joiners
-- inside emoji sequences, and the tag characters of a flag. Direction embeddings, overrides and
-- isolates are still refused. A name with nothing left but white space is blank. Song titles
-- and artists follow the same rule.
--
-- PostgreSQL's regular expressions know no \p{..}, so the classes below are literal bracket
-- contents generated from the Unicode tables (Unicode 17); the devstack suite regenerates them
-- from the Unicode data of the machine it runs on and fails on any difference.

-- Default_Ignorable_Code_Point or Cf, without the refused direction and annotation controls.
create or replace function private.invisible_chars() returns text
language sql immutable parallel safe
set search_path = ''
as $$
  select '\u00AD\u034F\u0600-\u0605\u061C\u06DD\u070F\u0890-\u0891\u08E2\u115F-\u1160\u17B4-\u17B5\u180B-\u180F\u200B-\u200F\u2060-\u2065\u206A-\u206F\u3164\uFE00-\uFE0F\uFEFF\uFFA0\uFFF0-\uFFF8\U000110BD\U000110CD\U00013430-\U0001343F\U0001BCA0-\U0001BCA3\U0001D173-\U0001D17A\U000E0000-\U000E0FFF'::text
$$;
grant execute on function private.invisible_chars() to authenticated, service_role;

-- White_Space.
create or replace function private.white_space_chars() returns text
language sql immutable parallel safe
set search_path = ''
as $$
  select '\u0009-\u000D\u0020\u0085\u00A0\u1680\u2000-\u200A\u2028-\u2029\u202F\u205F\u3000'::text
$$;
grant execute on function private.white_space_chars() to authenticated, service_role;

-- Extended_Pictographic: what a zero-width joiner may join.
create or replace function private.pictographic_chars() returns text
language sql immutable parallel safe
set search_path = ''
as $$
  select '\u00A9\u00AE\u203C\u2049\u2122\u2139\u2194-\u2199\u21A9-\u21AA\u231A-\u231B\u2328\u23CF\u23E9-\u23F3\u23F8-\u23FA\u24C2\u25AA-\u25AB\u25B6\u25C0\u25FB-\u25FE\u2600-\u2604\u260E\u2611\u2614-\u2615\u2618\u261D\u2620\u2622-\u2623\u2626\u262A\u262E-\u262F\u2638-\u263A\u2640\u2642\u2648-\u2653\u265F-\u2660\u2663\u2665-\u2666\u2668\u267B\u267E-\u267F\u2692-\u2697\u2699\u269B-\u269C\u26A0-\u26A1\u26A7\u26AA-\u26AB\u26B0-\u26B1\u26BD-\u26BE\u26C4-\u26C5\u26C8\u26CE-\u26CF\u26D1\u26D3-\u26D4\u26E9-\u26EA\u26F0-\u26F5\u26F7-\u26FA\u26FD\u2702\u2705\u2708-\u270D\u270F\u2712\u2714\u2716\u271D\u2721\u2728\u2733-\u2734\u2744\u2747\u274C\u274E\u2753-\u2755\u2757\u2763-\u2764\u2795-\u2797\u27A1\u27B0\u27BF\u2934-\u2935\u2B05-\u2B07\u2B1B-\u2B1C\u2B50\u2B55\u3030\u303D\u3297\u3299\U0001F004\U0001F02C-\U0001F02F\U0001F094-\U0001F09F\U0001F0AF-\U0001F0B0\U0001F0C0\U0001F0CF-\U0001F0D0\U0001F0F6-\U0001F0FF\U0001F170-\U0001F171\U0001F17E-\U0001F17F\U0001F18E\U0001F191-\U0001F19A\U0001F1AE-\U0001F1E5\U0001F201-\U0001F20F\U0001F21A\U0001F22F\U0001F232-\U0001F23A\U0001F23C-\U0001F23F\U0001F249-\U0001F25F\U0001F266-\U0001F321\U0001F324-\U0001F393\U0001F396-\U0001F397\U0001F399-\U0001F39B\U0001F39E-\U0001F3F0\U0001F3F3-\U0001F3F5\U0001F3F7-\U0001F3FA\U0001F400-\U0001F4FD\U0001F4FF-\U0001F53D\U0001F549-\U0001F54E\U0001F550-\U0001F567\U0001F56F-\U0001F570\U0001F573-\U0001F57A\U0001F587\U0001F58A-\U0001F58D\U0001F590\U0001F595-\U0001F596\U0001F5A4-\U0001F5A5\U0001F5A8\U0001F5B1-\U0001F5B2\U0001F5BC\U0001F5C2-\U0001F5C4\U0001F5D1-\U0001F5D3\U0001F5DC-\U0001F5DE\U0001F5E1\U0001F5E3\U0001F5E8\U0001F5EF\U0001F5F3\U0001F5FA-\U0001F64F\U0001F680-\U0001F6C5\U0001F6CB-\U0001F6D2\U0001F6D5-\U0001F6E5\U0001F6E9\U0001F6EB-\U0001F6F0\U0001F6F3-\U0001F6FF\U0001F7DA-\U0001F7FF\U0001F80C-\U0001F80F\U0001F848-\U0001F84F\U0001F85A-\U0001F85F\U0001F888-\U0001F88F\U0001F8AE-\U0001F8AF\U0001F8BC-\U0001F8BF\U0001F8C2-\U0001F8CF\U0001F8D9-\U0001F8FF\U0001F90C-\U0001F93A\U0001F93C-\U0001F945\U0001F947-\U0001F9FF\U0001FA58-\U0001FA5F\U0001FA6E-\U0001FAFF\U0001FC00-\U0001FFFD'::text
$$;
grant execute on function private.pictographic_chars() to authenticated, service_role;

create or replace function private.clean_name(p_name text) returns text
language plpgsql immutable strict
set search_path = ''
as $$
declare
  v_invisible text := private.invisible_chars();
  v_space text := private.white_space_chars();
  v_emoji text := '[' || private.pictographic_chars() || '][\U0001F3FB-\U0001F3FF]?\uFE0F?';
  -- What stays of the invisible characters: a flag's tag sequence, a joined emoji sequence, and
  -- a variation selector right after a visible character.
  v_kept text := '\U0001F3F4[\U000E0020-\U000E007E]+\U000E007F'
    || '|' || v_emoji || '(?:\u200D' || v_emoji || ')+'
    || '|[^' || v_invisible || v_space || '][\uFE00-\uFE0F\U000E0100-\U000E01EF]';
  v_name text := normalize(p_name, nfc);
begin
  v_name := regexp_replace(v_name, '(' || v_kept || ')|[' || v_invisible || ']', '\1', 'g');
  return regexp_replace(v_name, '^[' || v_space || ']+|[' || v_space || ']+$', '', 'g');
end
$$;

-- 'control' when the name carries control characters, line breaks or explicit direction
-- embeddings, overrides and isolates; 'blank' when nothing but white space, invisible
-- characters and the blank Braille pattern is in it; else null.
create or replace function private.name_problem(p_name text) returns text
language plpgsql immutable
set search_path = ''
as $$
begin
  if p_name is null then
    return 'blank';
  end if;
  if p_name ~ '[\u0001-\u001F\u007F-\u009F\u2028\u2029\u202A-\u202E\u2066-\u2069\uFFF9-\uFFFB]' then
    return 'control';
  end if;
  if regexp_replace(p_name,
       '[' || private.invisible_chars() || private.white_space_chars() || '\u2800]', '', 'g') = '' then
    return 'blank';
  end if;
  return null;
end
$$;

-- Song titles and artists: the same rule as band and display names.
create or replace function public.register_song(
  p_group uuid, p_title text, p_artist text, p_extension text, p_size bigint, p_digest text,
  p_language text
) returns public.songs
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_user uuid := public.caller_id();
  v_title text := private.clean_name(coalesce(p_title, ''));
  v_artist text := private.clean_name(coalesce(p_artist, ''));
  v_extension text := lower(coalesce(p_extension, ''));
  v_language text := coalesce(nullif(btrim(p_language), ''), 'de');
  v_song public.songs;
  v_id uuid := gen_random_uuid();
begin
  perform public.require_group_member(p_group);
  if 'control' in (private.name_problem(v_title), private.name_problem(v_artist)) then
    raise exception 'Titel und Interpret dürfen keine Steuerzeichen oder Schreibrichtungswechsel enthalten.';
  end if;
  if private.name_problem(v_title) = 'blank' then
    raise exception 'Bitte gib einen Songtitel ein.';
  end if;
  if private.name_problem(v_artist) = 'blank' then
    v_artist := '';
  end if;
  if char_length(v_title) > 200 or char_length(v_artist) > 200 then
    raise exception 'Titel und Interpret dürfen höchstens 200 Zeichen lang sein.';
  end if;
  if v_extension not in ('mp3', 'wav', 'flac', 'm4a') or p_size is null
     or p_size not between 1 and 262144000 then
    raise exception 'Bitte MP3, FLAC, M4A oder WAV bis 250 MB auswählen.';
  end if;
  if coalesce(p_digest, '') !~ '^[0-9a-f]{64}$' then
    raise exception 'Die Prüfsumme der Datei ist ungültig. Bitte die Datei erneut auswählen.';
  end if;
  if v_language not in ('de', 'en', 'fr', 'es', 'it', 'pt', 'nl') then
    raise exception 'Bitte eine der angebotenen Sprachen wählen.';
  end if;

  -- Serialise registrations of the same file in the same band.
  perform pg_advisory_xact_lock(hashtextextended(p_group::text || '/' || p_digest, 0));
  select * into v_song from public.songs s where s.group_id = p_group and s.digest = p_digest;
  if found then
    if v_song.upload_complete then
      raise exception 'Diesen Song gibt es in eurer Bibliothek schon: „%“.', v_song.title;
    end if;
    if v_song.uploaded_by is distinct from v_user then
      raise exception 'Diese Datei wird gerade von einem anderen Bandmitglied hochgeladen.';
    end if;
    if v_song.size_bytes <> p_size or v_song.extension <> v_extension then
      raise exception 'Die Datei passt nicht zum begonnenen Upload. Bitte die ursprüngliche Datei wählen oder den Upload verwerfen.';
    end if;
    return v_song;
  end if;

  insert into public.songs (id, group_id, title, artist, language, extension, size_bytes, digest,
                            status, upload_complete, uploaded_by, original_path)
  values (v_id, p_group, v_title, v_artist, v_language, v_extension, p_size, p_digest,
          'uploaded', false, v_user, p_group::text || '/' || v_id::text || '/original.' || v_extension)
  returning * into v_song;
  return v_song;
end
$$;
