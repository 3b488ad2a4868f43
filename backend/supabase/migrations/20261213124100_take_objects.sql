-- A take counts as uploaded only while its file exists. Removing (or renaming) the object
-- reopens the take: not uploaded, not selected, and a hand-in that relied on it is withdrawn,
-- so the singer uploads it again. Where the platform lets no trigger onto storage.objects, the
-- procedures that meet the take reopen it or refuse it instead.

create schema if not exists private;

-- The take's file as the storage holds it, with the size the take announced.
create or replace function private.take_file_present(p_take public.takes) returns boolean
language sql stable
security definer
set search_path = ''
as $$
  select exists (
    select 1 from storage.objects o
    where o.bucket_id = 'takes' and o.name = p_take.storage_path
      and (o.metadata ->> 'size')::bigint = p_take.size_bytes)
$$;
revoke all on function private.take_file_present(public.takes) from public;

-- Reopens a take whose file is gone; a withdrawn selection also withdraws the hand-in.
create or replace function private.reopen_take(p_take public.takes) returns void
language plpgsql
security definer
set search_path = ''
as $$
begin
  update public.takes set upload_complete = false, selected = false where id = p_take.id;
  if p_take.selected then
    update public.session_players p set finished = false
    from public.sessions s
    where s.id = p_take.session_id and s.status = 'recording'
      and p.session_id = p_take.session_id and p.user_id = p_take.user_id;
  end if;
end
$$;
revoke all on function private.reopen_take(public.takes) from public;

create or replace function private.reopen_take_of_object() returns trigger
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_take public.takes;
begin
  if old.bucket_id <> 'takes'
     or (tg_op = 'UPDATE' and new.bucket_id = old.bucket_id and new.name = old.name) then
    return null;
  end if;
  select * into v_take from public.takes t where t.storage_path = old.name for update;
  if found and (v_take.upload_complete or v_take.selected) then
    perform private.reopen_take(v_take);
  end if;
  return null;
end
$$;
revoke all on function private.reopen_take_of_object() from public;

-- Hosted platforms may keep storage.objects to themselves; the checks below hold either way.
do $$
begin
  drop trigger if exists lyrafold_reopen_take on storage.objects;
  create trigger lyrafold_reopen_take after delete or update of bucket_id, name on storage.objects
    for each row execute function private.reopen_take_of_object();
exception when insufficient_privilege then
  raise notice 'No trigger on storage.objects allowed; takes are reopened when next used.';
end
$$;

-- Takes of sessions still recording that were completed before this rule and lost their file.
do $$
begin
  perform private.reopen_take(t)
  from public.takes t join public.sessions s on s.id = t.session_id
  where s.status = 'recording' and t.upload_complete and not private.take_file_present(t);
end
$$;

create or replace function public.select_take(p_take uuid) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions;
  v_take public.takes := public.lock_own_take(p_take);
begin
  v_session := public.lock_member_session(v_take.session_id);
  perform public.require_player(v_session);
  perform public.require_status(v_session, 'recording');
  if not v_take.upload_complete then
    raise exception 'Bitte den Take zuerst vollständig hochladen.';
  end if;
  if not private.take_file_present(v_take) then
    raise exception 'Die Datei dieses Takes fehlt auf dem Server. Bitte den Take erneut hochladen.';
  end if;
  update public.takes t set selected = false
  where t.session_id = v_take.session_id and t.user_id = v_take.user_id
    and t.line_id = v_take.line_id and t.selected and t.id <> v_take.id;
  update public.takes set selected = true where id = v_take.id;
end
$$;

-- As before, but a selected take whose file is gone is never handed to the mixer.
create or replace function public.start_mix(
  p_session uuid, p_autotune boolean, p_strength double precision, p_preset text, p_guide boolean,
  p_allow_partial boolean
) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions := public.lock_member_session(p_session);
  v_unfinished integer;
  v_missing integer;
  v_takes jsonb;
  v_job uuid;
begin
  perform public.require_host(v_session);
  perform public.require_status(v_session, 'recording');
  if p_preset is null or p_preset not in ('clean', 'warm', 'party') then
    raise exception 'Bitte einen der angebotenen Sounds wählen.';
  end if;
  if p_strength is null or p_strength = 'NaN'::float8 or p_strength not between 0 and 1 then
    raise exception 'Die Stärke der Tonhöhenkorrektur muss zwischen 0 und 100 Prozent liegen.';
  end if;
  select count(*) filter (where not p.finished) into v_unfinished
  from public.session_players p where p.session_id = v_session.id;
  if v_unfinished > 0 and not coalesce(p_allow_partial, false) then
    raise exception 'Noch nicht alle Stimmen sind abgegeben.';
  end if;
  select jsonb_agg(t.id order by t.line_id, t.part) filter (where private.take_file_present(t)),
         count(*) filter (where not private.take_file_present(t))
  into v_takes, v_missing
  from public.takes t
  where t.session_id = v_session.id and t.selected and t.upload_complete;
  if v_missing > 0 and not coalesce(p_allow_partial, false) then
    raise exception 'Für % ausgewählte Takes fehlt die Datei auf dem Server. Sie müssen erneut hochgeladen werden.', v_missing;
  end if;
  if v_takes is null then
    raise exception 'Es gibt noch keinen ausgewählten Take, der gemischt werden kann.';
  end if;
  insert into public.jobs (group_id, kind, session_id, params)
  values (v_session.group_id, 'mix', v_session.id, jsonb_build_object(
    'autotune', coalesce(p_autotune, false), 'strength', p_strength, 'preset', p_preset,
    'guide', coalesce(p_guide, false), 'partial', v_unfinished > 0 or v_missing > 0, 'takes', v_takes))
  returning id into v_job;
  update public.sessions set status = 'mixing', mix_job_id = v_job where id = v_session.id;
end
$$;

-- As before; a completed take whose file is gone is reopened, so the answer asks for the upload.
create or replace function public.register_take(
  p_id uuid, p_session uuid, p_line text, p_samples bigint, p_start bigint, p_latency bigint,
  p_bytes bigint,
  out upload_complete boolean, out storage_path text
)
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions := public.lock_member_session(p_session);
  v_player public.session_players := public.require_player(v_session);
  v_take public.takes;
  v_line jsonb;
  v_attempt integer;
begin
  if p_id is null then
    raise exception 'Dem Take fehlt seine Kennung.';
  end if;
  select * into v_take from public.takes t where t.id = p_id for update;
  if found then
    if v_take.user_id <> v_player.user_id or v_take.session_id <> v_session.id
       or v_take.line_id is distinct from p_line or v_take.duration_samples is distinct from p_samples
       or v_take.size_bytes is distinct from p_bytes then
      raise exception 'Diese Take-Kennung ist schon für eine andere Aufnahme vergeben.';
    end if;
    if v_take.upload_complete and v_session.status = 'recording'
       and not private.take_file_present(v_take) then
      perform private.reopen_take(v_take);
      v_take.upload_complete := false;
    end if;
    -- An unfinished upload may only continue while the session records.
    if not v_take.upload_complete then
      perform public.require_status(v_session, 'recording');
    end if;
    upload_complete := v_take.upload_complete;
    storage_path := v_take.storage_path;
    return;
  end if;

  perform public.require_status(v_session, 'recording');
  select l into v_line
  from public.session_charts c, jsonb_array_elements(c.chart -> 'lines') l
  where c.session_id = v_session.id and l ->> 'id' = p_line;
  if v_line is null then
    raise exception 'Diese Zeile gibt es im Chart der Session nicht.';
  end if;
  if not (v_line -> 'singers') ? v_player.part then
    raise exception 'Diese Zeile gehört nicht zu deinem Part.';
  end if;
  if p_samples is null or p_samples not between 1 and 17760000 then
    raise exception 'Der Take ist leer oder länger als erlaubt.';
  end if;
  if p_bytes is null or p_bytes <> 68 + 3 * p_samples then
    raise exception 'Die Take-Datei hat nicht die erwartete Größe.';
  end if;
  if p_start is null or p_latency is null or p_latency not between -96000 and 96000 then
    raise exception 'Die Zeitangaben des Takes sind ungültig.';
  end if;

  select coalesce(max(t.attempt), 0) + 1 into v_attempt from public.takes t
  where t.session_id = v_session.id and t.user_id = v_player.user_id and t.line_id = p_line;
  insert into public.takes (id, session_id, group_id, user_id, line_id, part, attempt,
                            duration_samples, start_sample, latency_samples, size_bytes, storage_path)
  values (p_id, v_session.id, v_session.group_id, v_player.user_id, p_line, v_player.part, v_attempt,
          p_samples, p_start, p_latency, p_bytes,
          v_session.group_id::text || '/' || v_session.id::text || '/' || v_player.user_id::text
            || '/' || p_id::text || '.wav')
  returning takes.upload_complete, takes.storage_path into upload_complete, storage_path;
end
$$;

-- As before; a selected take counts only with its file.
create or replace function public.finish_recording(p_session uuid, p_latency double precision)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions := public.lock_member_session(p_session);
  v_player public.session_players := public.require_player(v_session);
  v_lines integer;
  v_missing integer;
begin
  perform public.require_status(v_session, 'recording');
  if p_latency is null or p_latency = 'NaN'::float8 or p_latency not between -2000 and 2000 then
    raise exception 'Der Latenz-Offset muss zwischen -2000 und 2000 ms liegen.';
  end if;
  select count(*), count(*) filter (where not exists (
           select 1 from public.takes t
           where t.session_id = v_session.id and t.user_id = v_player.user_id
             and t.line_id = l ->> 'id' and t.selected and t.upload_complete
             and private.take_file_present(t)))
  into v_lines, v_missing
  from public.session_charts c, jsonb_array_elements(c.chart -> 'lines') l
  where c.session_id = v_session.id and (l -> 'singers') ? v_player.part;
  if v_lines = 0 then
    raise exception 'Dein Part hat keine Zeilen zum Abgeben.';
  end if;
  if v_missing > 0 then
    raise exception 'Für % von % Zeilen deines Parts fehlt noch ein ausgewählter, hochgeladener Take.',
      v_missing, v_lines;
  end if;
  update public.session_players p set finished = true, latency_ms = p_latency
  where p.session_id = v_session.id and p.user_id = v_player.user_id;
end
$$;
